/*
 * Lays out captions and field editors in two columns and carries values between the editors and
 * the current row of a dataset. load copies a field into its editor. A change by the user reaches
 * markDirty, which flags the row and puts the dataset into edit; Enter, loss of focus, a pick from
 * a list or commitEditor then leads to commit, which checks the value, stores it and loads it
 * back. Two flags keep these directions apart: a row's dirty flag makes refresh leave typed text
 * alone, and m_loading stops text set by the code from counting as typing. Rows are found by name,
 * so addRow has to come before setItems or setLookup for that row.
 */
#include "verticalgrid.h"

#include "core/gridformat.h"
#include "data/displayformat.h"
#include "data/error.h"
#include "data/storagenumbers.h"
#include "dialogs.h"
#include "guard.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace vd::ui {

namespace {

// A line edit with an always visible button at its right edge: the date
// editor's calendar drop-down or a button edit's ellipsis.
class ButtonLine : public QWidget {
public:
    ButtonLine(QWidget *parent, bool calendar) : QWidget(parent) {
        auto *lay = new QHBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(0);
        edit = new QLineEdit(this);
        edit->setFrame(false);
        button = new QToolButton(this);
        // A click on the button leaves the keyboard focus in the line edit, so the click by itself
        // does not end the edit.
        button->setFocusPolicy(Qt::NoFocus);
        if (calendar) {
            button->setArrowType(Qt::DownArrow);
            button->setToolTip(QStringLiteral("Календарь"));
            button->setAccessibleName(QStringLiteral("Календарь"));
        } else {
            button->setText(QStringLiteral("…"));
            button->setToolTip(QStringLiteral("Выбрать"));
            button->setAccessibleName(QStringLiteral("Выбрать"));
        }
        // At least 18 pixels, wider for a large font: a font height of 14 gives max(18, 16) = 18,
        // a height of 20 gives 22.
        button->setFixedWidth(std::max(18, fontMetrics().height() + 2));
        lay->addWidget(edit, 1);
        lay->addWidget(button);
        // Giving the focus to the compound widget puts the cursor in its line edit.
        setFocusProxy(edit);
    }
    QLineEdit *edit;
    QToolButton *button;
};

// Null becomes empty text, not a zero. Floating-point values go through formatAmount; other types,
// such as integers, keep their plain toString form.
QString numberText(const QVariant &v) {
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return formatAmount(v.toDouble());
    return v.toString();
}

} // namespace

// A collapsible heading. Rows refer to it by name only, and expanded is what their visibility is
// computed from; the header's checked state and arrow just mirror it.
struct VerticalGrid::Category {
    QString name;
    QToolButton *header = nullptr;
    bool expanded = true;
};

// The state of one grid row. Signal handlers capture a plain Row pointer, which works because
// m_rows holds each Row through a unique_ptr: the object stays put when the vector grows, and rows
// are not removed while the grid lives. The widgets belong to their Qt parents, not to this
// struct.
struct VerticalGrid::Row {
    VGridRow def;
    QLabel *caption = nullptr;
    QWidget *editor = nullptr;      // the row's editor widget
    // For a combo row this is the combo's own line edit, so typed text is read the same way for
    // every kind but the memo.
    QLineEdit *line = nullptr;      // text entry of Text/Number/Time/Date/ButtonEdit/DropDown/Lookup
    QPlainTextEdit *memo = nullptr; // Memo
    QComboBox *combo = nullptr;     // DropDown/Lookup
    QToolButton *button = nullptr;  // Date/ButtonEdit
    // Set while the editor holds a change not yet written to the dataset; commit does nothing for
    // a row without it.
    bool dirty = false;
    // Lookup
    QPointer<Dataset> list;
    // The text of displayField is what the list shows; the value of keyField is what the bound
    // field stores.
    QString keyField, displayField, header;
    // Non-null only for Lookup rows, and used as the test for them.
    QStandardItemModel *lookupModel = nullptr;
    QList<QMetaObject::Connection> listConnections;
};

VerticalGrid::VerticalGrid(QWidget *parent) : QWidget(parent) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    // With no sideways scrolling the body keeps to the width of the viewport, and column 1, the
    // only stretching one, gives the editors what the captions leave.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("rows"));
    // One-pixel gaps between the cells show the body's colour as grid lines.
    m_body->setAutoFillBackground(true);
    QPalette pal = m_body->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Midlight).darker(112));
    m_body->setPalette(pal);
    m_layout = new QGridLayout(m_body);
    m_layout->setContentsMargins(0, 0, 0, 1);
    m_layout->setHorizontalSpacing(1);
    m_layout->setVerticalSpacing(1);
    m_layout->setColumnStretch(1, 1);
    m_layout->setRowStretch(1000, 1);
    auto *filler = new QWidget(m_body);
    filler->setAutoFillBackground(true);
    filler->setBackgroundRole(QPalette::Base);
    m_layout->addWidget(filler, 1000, 0, 1, 2);
    // The scroll area takes ownership of m_body, which was created without a parent.
    m_scroll->setWidget(m_body);
    outer->addWidget(m_scroll);
}

// The members are destroyed before the QObject base drops its connections. Disconnecting here
// keeps a signal from a dataset that outlives the grid from reaching handlers that use rows
// already gone.
VerticalGrid::~VerticalGrid() {
    for (const auto &c : std::as_const(m_dsConnections))
        disconnect(c);
    for (auto &r : m_rows)
        for (const auto &c : std::as_const(r->listConnections))
            disconnect(c);
}

void VerticalGrid::setVerticalScrollBarPolicy(Qt::ScrollBarPolicy policy) {
    m_scroll->setVerticalScrollBarPolicy(policy);
}

// Binds the grid to another dataset, or to none with null. The old connections go first, so
// repeated calls do not leave two sets of handlers running.
void VerticalGrid::setDataset(Dataset *dataset) {
    for (const auto &c : std::as_const(m_dsConnections))
        disconnect(c);
    m_dsConnections.clear();
    m_ds = dataset;
    if (dataset) {
        // Used when the current row changes or the dataset is reset: typed text belonged to the
        // former row, so the flags are cleared first, otherwise refresh would skip those editors.
        auto reloadAll = [this] {
            for (auto &r : m_rows)
                r->dirty = false;
            refresh();
        };
        m_dsConnections << connect(dataset, &Dataset::currentChanged, this, reloadAll);
        m_dsConnections << connect(dataset, &Dataset::resetDone, this, reloadAll);
        // Changes to rows other than the current one are ignored. While the dataset is still in
        // edit the dirty flags stay, so storing one field does not wipe what is being typed in
        // another editor.
        m_dsConnections << connect(dataset, &Dataset::rowChanged, this, [this](int row) {
            if (!m_ds || row != m_ds->currentRow())
                return;
            // After a post or cancel nothing is being typed any more.
            if (!m_ds->isEditing())
                for (auto &r : m_rows)
                    r->dirty = false;
            refresh();
        });
        // Deleting the dataset elsewhere unbinds the grid; refresh then empties and disables the
        // editors of rows that are not dirty.
        m_dsConnections << connect(dataset, &QObject::destroyed, this, [this] { setDataset(nullptr); });
    }
    refresh();
}

// Applies to the captions already there; makeCaption uses the stored width for rows added later.
void VerticalGrid::setCaptionWidth(int width) {
    m_captionWidth = width;
    for (auto &r : m_rows)
        r->caption->setFixedWidth(width);
}

// Adds a heading on the next layout line. Rows belong to it by name, but their position comes from
// the order of the calls, so add the category first and its rows right after it.
void VerticalGrid::addCategory(const QString &name, const QString &caption) {
    auto c = std::make_unique<Category>();
    c->name = name;
    c->header = new QToolButton(m_body);
    c->header->setObjectName(name);
    c->header->setText(caption);
    c->header->setAccessibleName(caption);
    c->header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    c->header->setArrowType(Qt::DownArrow);
    c->header->setAutoRaise(true);
    c->header->setCheckable(true);
    c->header->setChecked(true);
    c->header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont f = c->header->font();
    f.setBold(true);
    c->header->setFont(f);
    c->header->setAutoFillBackground(true);
    c->header->setBackgroundRole(QPalette::Button);
    const QString n = name;
    // The user's click and a call from code both end in setCategoryExpanded, which keeps the flag,
    // the arrow and the rows in step.
    connect(c->header, &QToolButton::toggled, this, [this, n](bool on) { setCategoryExpanded(n, on); });
    m_layout->addWidget(c->header, m_nextLine++, 0, 1, 2);
    m_categories.push_back(std::move(c));
}

void VerticalGrid::setCategoryExpanded(const QString &name, bool expanded) {
    for (auto &c : m_categories) {
        if (c->name != name)
            continue;
        c->expanded = expanded;
        // setChecked would emit toggled and enter this method again; the blocker stops that when
        // the call came from code.
        const QSignalBlocker block(c->header);
        c->header->setChecked(expanded);
        c->header->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    }
    applyCategoryVisibility();
}

bool VerticalGrid::isCategoryExpanded(const QString &name) const {
    for (const auto &c : m_categories)
        if (c->name == name)
            return c->expanded;
    // An unknown name counts as collapsed, so a row naming a category that has not been added is
    // hidden.
    return false;
}

// Only visibility changes: a hidden row keeps its value and its dirty flag, and commitEditor still
// writes it.
void VerticalGrid::applyCategoryVisibility() {
    for (auto &r : m_rows) {
        bool shown = true;
        if (!r->def.category.isEmpty())
            shown = isCategoryExpanded(r->def.category);
        r->caption->setVisible(shown);
        r->editor->setVisible(shown);
    }
}

// Builds the row in a fixed order: makeEditor fills in line, memo, combo and button, which the
// steps after it test, and load comes last, when the row is complete.
void VerticalGrid::addRow(const VGridRow &def) {
    auto r = std::make_unique<Row>();
    r->def = def;
    // Taken before the unique_ptr is moved into m_rows; the move changes the owner, not the
    // address.
    Row *rp = r.get();
    r->caption = makeCaption(def);
    r->editor = makeEditor(*rp);
    r->editor->setObjectName(def.name);
    r->editor->setAccessibleName(def.caption);
    if (r->line)
        r->line->setAccessibleName(def.caption);
    r->editor->setAutoFillBackground(true);
    r->editor->setBackgroundRole(QPalette::Base);
    // A memo has already set its own height in makeMemoEditor.
    if (def.height > 0 && !r->memo)
        r->editor->setFixedHeight(def.height);
    r->caption->setBuddy(r->line ? static_cast<QWidget *>(r->line) : r->editor);
    m_layout->addWidget(r->caption, m_nextLine, 0);
    m_layout->addWidget(r->editor, m_nextLine, 1);
    ++m_nextLine;
    m_rows.push_back(std::move(r));
    applyCategoryVisibility();
    load(*rp);
}

QLabel *VerticalGrid::makeCaption(const VGridRow &def) {
    auto *caption = new QLabel(def.caption, m_body);
    caption->setObjectName(def.name + QStringLiteral("Caption"));
    caption->setFixedWidth(m_captionWidth);
    caption->setAutoFillBackground(true);
    caption->setBackgroundRole(QPalette::Button);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    caption->setWordWrap(true);
    // Rows under a category are indented by 18 pixels instead of 4 to set them off from its
    // header.
    const int indent = def.category.isEmpty() ? 4 : 18;
    caption->setContentsMargins(indent, 3, 4, 3);
    return caption;
}

// Each helper returns the widget for column 1 and records its parts in the row. There is no
// default case, so a compiler can warn when a new EditorKind is not handled.
QWidget *VerticalGrid::makeEditor(Row &r) {
    switch (r.def.kind) {
    case EditorKind::Memo:
        return makeMemoEditor(r);
    case EditorKind::Date:
        return makeDateEditor(r);
    case EditorKind::ButtonEdit:
        return makeButtonEditor(r);
    case EditorKind::DropDown:
        return makeDropDownEditor(r);
    case EditorKind::Lookup:
        return makeLookupEditor(r);
    case EditorKind::Number:
        return makeNumberEditor(r);
    case EditorKind::Time:
        return makeTimeEditor(r);
    case EditorKind::Text:
        break;
    }
    return makeTextEditor(r);
}

// The row's text entry: typing marks the row, Enter and leaving it write.
void VerticalGrid::connectLine(Row &r, QLineEdit *line) {
    Row *rp = &r;
    r.line = line;
    // textEdited, unlike textChanged, is emitted for the user's typing but not for setText, so
    // load does not mark the row through it. Code that sets text on the user's behalf has to call
    // markDirty itself.
    connect(line, &QLineEdit::textEdited, this, [this, rp] { markDirty(*rp); });
    connect(line, &QLineEdit::returnPressed, this, [this, rp] { commit(*rp); });
    // The filter sees the line lose the focus, which is the other moment the value is written.
    line->installEventFilter(this);
}

QWidget *VerticalGrid::makeMemoEditor(Row &r) {
    Row *rp = &r;
    r.memo = new QPlainTextEdit(m_body);
    r.memo->setFrameShape(QFrame::NoFrame);
    // Tab moves on to the next editor instead of inserting a tab character.
    r.memo->setTabChangesFocus(true);
    r.memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    const int lines = fontMetrics().lineSpacing();
    // Without a given height the memo fits four lines plus 8 pixels: a line spacing of 16 gives 4
    // * 16 + 8 = 72.
    r.memo->setFixedHeight(r.def.height > 0 ? r.def.height : lines * 4 + 8);
    // textChanged is also emitted when load sets the text, hence the check of m_loading.
    connect(r.memo, &QPlainTextEdit::textChanged, this, [this, rp] {
        if (!m_loading)
            markDirty(*rp);
    });
    // Enter only starts a new line in a memo, so its text is written on leaving it or by
    // commitEditor.
    r.memo->installEventFilter(this);
    return r.memo;
}

// A date typed as dd.mm.yyyy or picked from the calendar drop-down.
QWidget *VerticalGrid::makeDateEditor(Row &r) {
    Row *rp = &r;
    auto *bl = new ButtonLine(m_body, true);
    r.button = bl->button;
    connectLine(r, bl->edit);
    bl->edit->setPlaceholderText(QStringLiteral("дд.мм.гггг"));
    auto *menu = new QMenu(bl);
    auto *cal = new QCalendarWidget(menu);
    cal->setObjectName(QStringLiteral("calendar"));
    cal->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    cal->setFirstDayOfWeek(Qt::Monday);
    cal->setGridVisible(true);
    auto *act = new QWidgetAction(menu);
    act->setDefaultWidget(cal);
    menu->addAction(act);
    connect(bl->button, &QToolButton::clicked, this, [rp, bl, menu, cal] {
        // Empty text or text that is not a complete date opens the calendar on today's date.
        const QDate d = QDate::fromString(rp->line->text().trimmed(), kDisplayDateFormat);
        cal->setSelectedDate(d.isValid() ? d : QDate::currentDate());
        menu->popup(bl->mapToGlobal(QPoint(0, bl->height())));
        cal->setFocus();
    });
    // Runs on a double click or Enter in the calendar. The menu closes before commit, which may
    // open a message box. setText does not emit textEdited, so the row is marked by hand; if
    // markDirty cannot put the dataset into edit, it restores the old value and commit finds
    // nothing to write.
    connect(cal, &QCalendarWidget::activated, this, [this, rp, menu](QDate d) {
        menu->close();
        rp->line->setText(d.toString(kDisplayDateFormat));
        markDirty(*rp);
        commit(*rp);
    });
    return bl;
}

// Text with an ellipsis button that tells the owner (buttonClicked).
QWidget *VerticalGrid::makeButtonEditor(Row &r) {
    Row *rp = &r;
    auto *bl = new ButtonLine(m_body, false);
    r.button = bl->button;
    connectLine(r, bl->edit);
    // A refused value keeps the signal from being emitted. An untouched row passes, because commit
    // returns true when there is nothing to write.
    connect(bl->button, &QToolButton::clicked, this, [this, rp] {
        // What was typed belongs to the row before the picker runs.
        if (commit(*rp))
            emit buttonClicked(rp->def.name);
    });
    return bl;
}

// An editable combo box; picking an entry writes it at once.
QComboBox *VerticalGrid::makeCombo(Row &r) {
    Row *rp = &r;
    r.combo = new QComboBox(m_body);
    r.combo->setEditable(true);
    // Enter on text that is not in the list does not add it as a new entry.
    r.combo->setInsertPolicy(QComboBox::NoInsert);
    r.combo->setFrame(false);
    r.combo->setMaxVisibleItems(12);
    // Has to follow setEditable, which creates the line edit; until then lineEdit() is null.
    connectLine(r, r.combo->lineEdit());
    // activated comes from a choice by the user, even of the entry already shown, and not from
    // setCurrentIndex. By then the combo has put the entry's text into its line edit, where commit
    // reads it.
    connect(r.combo, qOverload<int>(&QComboBox::activated), this, [this, rp](int) {
        if (m_loading)
            return;
        markDirty(*rp);
        commit(*rp);
    });
    return r.combo;
}

// The entries are suggestions: commit stores whatever text stands in the line, listed or not.
QWidget *VerticalGrid::makeDropDownEditor(Row &r) {
    QComboBox *combo = makeCombo(r);
    combo->addItems(r.def.items);
    combo->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    return combo;
}

// The list of another dataset's rows under a header; typing narrows it.
QWidget *VerticalGrid::makeLookupEditor(Row &r) {
    QComboBox *combo = makeCombo(r);
    r.lookupModel = new QStandardItemModel(combo);
    // The popup list and the completer share this one model, so fillLookup renews both at once. It
    // stays empty until setLookup names a dataset.
    combo->setModel(r.lookupModel);
    // A tree view is used because it can show a column header over the entries.
    auto *view = new QTreeView(combo);
    view->setRootIsDecorated(false);
    view->setHeaderHidden(false);
    view->header()->setStretchLastSection(true);
    view->setUniformRowHeights(true);
    combo->setView(view);
    auto *comp = new QCompleter(r.lookupModel, combo);
    comp->setCaseSensitivity(Qt::CaseInsensitive);
    // Matches anywhere in the entry, not only at its start: "ban" finds "Urban".
    comp->setFilterMode(Qt::MatchContains);
    comp->setCompletionMode(QCompleter::PopupCompletion);
    combo->setCompleter(comp);
    return combo;
}

QWidget *VerticalGrid::makeTextEditor(Row &r) {
    auto *line = new QLineEdit(m_body);
    line->setFrame(false);
    connectLine(r, line);
    return line;
}

QWidget *VerticalGrid::makeNumberEditor(Row &r) {
    // Has to run first, as it sets r.line. The number itself is checked in commit, not while it is
    // typed.
    QWidget *line = makeTextEditor(r);
    r.line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return line;
}

QWidget *VerticalGrid::makeTimeEditor(Row &r) {
    QWidget *line = makeTextEditor(r);
    r.line->setPlaceholderText(QStringLiteral("чч:мм:сс"));
    return line;
}

// Returns null for an unknown name, which the public methods taking a row name turn into a null
// result or no action.
VerticalGrid::Row *VerticalGrid::row(const QString &name) const {
    for (const auto &r : m_rows)
        if (r->def.name == name)
            return r.get();
    return nullptr;
}

// Events arrive from the inner line edit or memo, not from the compound widget around it, so those
// parts are compared as well.
VerticalGrid::Row *VerticalGrid::rowOfEditor(QObject *o) const {
    for (const auto &r : m_rows)
        if (o == r->line || o == r->memo || o == r->editor)
            return r.get();
    return nullptr;
}

QWidget *VerticalGrid::editorFor(const QString &rowName) const {
    Row *r = row(rowName);
    return r ? r->editor : nullptr;
}

QWidget *VerticalGrid::captionFor(const QString &rowName) const {
    Row *r = row(rowName);
    return r ? r->caption : nullptr;
}

// Rows without a field are left out.
QList<QPair<QString, QString>> VerticalGrid::fieldCaptions() const {
    QList<QPair<QString, QString>> out;
    for (const auto &r : m_rows)
        if (!r->def.field.isEmpty())
            out.append({r->def.field, r->def.caption});
    return out;
}

QStringList VerticalGrid::rowNames() const {
    QStringList out;
    for (const auto &r : m_rows)
        out << r->def.name;
    return out;
}

// Replaces the entries of a DropDown row. Lookup rows are passed over, since their list comes from
// a dataset. The final load shows the field's value again, so text typed but not yet written is
// dropped.
void VerticalGrid::setItems(const QString &rowName, const QStringList &items) {
    Row *r = row(rowName);
    if (!r || !r->combo || r->lookupModel)
        return;
    // Refilling the combo changes its index and text, which must not count as the user's doing.
    // The rollback restores the previous value rather than false, so the load nested inside does
    // not end the guard early.
    QScopedValueRollback guard(m_loading, true);
    r->combo->clear();
    r->combo->addItems(items);
    load(*r);
}

// Ties a Lookup row to the dataset that supplies its entries; null empties the list. Connections
// to an earlier list are dropped first.
void VerticalGrid::setLookup(const QString &rowName, Dataset *list, const QString &keyField,
                             const QString &displayField, const QString &headerCaption) {
    Row *r = row(rowName);
    if (!r || !r->lookupModel)
        return;
    for (const auto &c : std::as_const(r->listConnections))
        disconnect(c);
    r->listConnections.clear();
    r->list = list;
    r->keyField = keyField;
    r->displayField = displayField;
    r->header = headerCaption;
    if (list) {
        // Runs on changes to the list dataset. The bound key may now have another text, so the row
        // is loaded again, unless the user is typing in it; in that case fillLookup has already
        // put the typed text back.
        auto refill = [this, r] {
            fillLookup(*r);
            if (!r->dirty)
                load(*r);
        };
        r->listConnections << connect(list, &Dataset::resetDone, this, refill);
        r->listConnections << connect(list, &Dataset::rowInserted, this, refill);
        r->listConnections << connect(list, &Dataset::rowRemoved, this, refill);
        r->listConnections << connect(list, &Dataset::rowChanged, this, refill);
    }
    fillLookup(*r);
    load(*r);
}

void VerticalGrid::fillLookup(Row &r) {
    QScopedValueRollback guard(m_loading, true);
    // Clearing and filling the model alters the line edit, so its text is saved here and restored
    // at the end.
    const QString typed = r.combo->lineEdit()->text();
    r.lookupModel->clear();
    // clear() removes the header labels too, so they are set again each time.
    r.lookupModel->setHorizontalHeaderLabels({r.header});
    Dataset *list = r.list;
    if (list && list->isActive()) {
        const int kf = list->fieldIndex(r.keyField);
        const int df = list->fieldIndex(r.displayField);
        // If either field is missing from the dataset the list stays empty.
        if (kf >= 0 && df >= 0) {
            for (int i = 0; i < list->rowCount(); ++i) {
                auto *item = new QStandardItem(list->valueAt(i, df).toString());
                // The key travels with the entry: load searches for it to find the text, and
                // commit takes it from the entry chosen.
                item->setData(list->valueAt(i, kf), Qt::UserRole);
                item->setEditable(false);
                r.lookupModel->appendRow(item);
            }
        }
    }
    // A combo selects its first entry when rows arrive in an empty list. Without this reset that
    // entry would look chosen though nobody picked it.
    r.combo->setCurrentIndex(-1);
    r.combo->lineEdit()->setText(typed);
}

void VerticalGrid::refresh() {
    for (auto &r : m_rows)
        if (!r->dirty)
            load(*r);
}

// Shows the dataset's value in the editor and discards whatever stood there, which is why callers
// that must keep typed text test dirty first.
void VerticalGrid::load(Row &r) {
    QScopedValueRollback guard(m_loading, true);
    const bool active = m_ds && m_ds->isActive() && !m_ds->isEmpty();
    // -1 stands for no current row as well as for an unknown field; both show an empty value.
    const int f = active ? m_ds->fieldIndex(r.def.field) : -1;
    const QVariant v = f >= 0 ? m_ds->value(f) : QVariant();
    // A closed or absent dataset disables the editor, and so does a field the open dataset does
    // not have. With an open but empty dataset the editor stays enabled.
    r.editor->setEnabled(m_ds && m_ds->isActive() && (f >= 0 || !active));
    QString text;
    switch (r.def.kind) {
    case EditorKind::Number:
        text = numberText(v);
        break;
    case EditorKind::Time:
        // For a field holding date and time together, only the time of day is shown.
        text = v.typeId() == QMetaType::QDateTime ? formatValue(v.toDateTime().time()) : formatValue(v);
        break;
    case EditorKind::Lookup:
        // A null key, or one that is not in the list, leaves the text empty.
        if (!v.isNull()) {
            for (int i = 0; i < r.lookupModel->rowCount(); ++i)
                if (r.lookupModel->item(i)->data(Qt::UserRole) == v) {
                    text = r.lookupModel->item(i)->text();
                    break;
                }
        }
        break;
    default:
        text = formatValue(v);
        break;
    }
    if (r.memo) {
        // Setting the same text again would lose the cursor position and the undo history.
        if (r.memo->toPlainText() != text)
            r.memo->setPlainText(text);
    } else if (r.combo) {
        const int i = r.lookupModel ? -1 : r.combo->findText(text);
        // The index goes first because setCurrentIndex rewrites the line edit, and -1 clears it.
        // Setting the text afterwards keeps a value visible that is not among the entries.
        r.combo->setCurrentIndex(i);
        r.combo->lineEdit()->setText(text);
    } else if (r.line) {
        r.line->setText(text);
        // setText leaves the cursor at the end, where a long value would show its tail instead of
        // its beginning.
        r.line->setCursorPosition(0);
    }
    r.dirty = false;
}

// Only the first change after a load does any work; later keystrokes return at once.
void VerticalGrid::markDirty(Row &r) {
    if (m_loading || r.dirty)
        return;
    // Set before edit() is called, so that a refresh triggered while the dataset enters edit skips
    // this row and keeps the character just typed.
    r.dirty = true;
    // A data-bound editor puts a browsed row into edit as soon as the user
    // changes its value.
    if (m_ds && m_ds->isActive() && !m_ds->isEditing()) {
        // A row that cannot be edited drops the change before the error box
        // takes the focus (leaving the editor would try to write it again).
        const bool editing = vd::guarded(this, [this, &r] {
            // Clears the flag as an exception from edit() unwinds, thus before guarded deals with
            // it; on success dismiss leaves the flag set.
            auto undo = qScopeGuard([&r] { r.dirty = false; });
            m_ds->edit();
            undo.dismiss();
        });
        if (!editing)
            load(r);
    }
}

// Writes a dirty row into the dataset's current row without posting it. True also means there was
// nothing to write; false means the value was refused or the dataset raised an error, and the
// editor is then back at the dataset's value.
bool VerticalGrid::commit(Row &r) {
    if (!r.dirty || m_loading)
        return true;
    if (!m_ds || !m_ds->isActive()) {
        load(r);
        return true;
    }
    const int f = m_ds->fieldIndex(r.def.field);
    // With no such field, as with a closed dataset above, there is nowhere to write: the typed
    // text is dropped and that does not count as a refusal.
    if (f < 0) {
        load(r);
        return true;
    }
    const FieldDef &fd = m_ds->field(f);
    QVariant value;
    if (r.memo) {
        value = r.memo->toPlainText();
    } else if (r.lookupModel) {
        const QString typed = r.line->text().trimmed();
        // Compares the whole text without regard to case or outer spaces: " bank " matches the
        // entry "Bank", while "ban" alone matches nothing.
        int match = -1;
        for (int i = 0; i < r.lookupModel->rowCount() && match < 0; ++i)
            if (r.lookupModel->item(i)->text().compare(typed, Qt::CaseInsensitive) == 0)
                match = i;
        if (match < 0 && !typed.isEmpty()) {
            // Only a listed row can be chosen.
            dlg::message(this, QStringLiteral("«%1» нет в списке.").arg(typed), QApplication::applicationName(),
                         QMessageBox::Warning);
            load(r);
            return false;
        }
        // Emptying the line is the way to clear a choice: it stores null.
        value = match < 0 ? QVariant() : r.lookupModel->item(match)->data(Qt::UserRole);
    } else {
        value = r.line->text();
    }
    // Numbers, dates and times are checked as what the editor asks for,
    // whatever the field's own kind; the dataset converts them on.
    const QString typed = value.toString();
    // Stays null for kinds that take their text as it is, and so also decides whether the check
    // below runs.
    const char *refusal = nullptr;
    FieldKind asked = fd.kind;
    switch (r.def.kind) {
    case EditorKind::Number:
        refusal = "Значение «%1» не является числом.";
        asked = FieldKind::Float;
        break;
    case EditorKind::Date:
        refusal = "Значение «%1» не является датой (дд.мм.гггг).";
        asked = FieldKind::Date;
        break;
    case EditorKind::Time:
        refusal = "Значение «%1» не является временем (чч:мм:сс).";
        asked = FieldKind::Time;
        break;
    default:
        break;
    }
    if (refusal) {
        QString message;
        try {
            // Replaces the text by the converted value, so setValue receives a number, date or
            // time. A null result skips the number check, and an empty message means the value is
            // accepted.
            value = convertToKind(value, asked, 0);
            // The number parser takes "nan", "inf" and huge exponents: none
            // of them is an amount the database can hold.
            if (asked == FieldKind::Float && !value.isNull())
                message = numberRefusal(value.toDouble(), typed);
        } catch (const NumberRefused &e) {
            // This error brings its own wording; other conversion errors use the text chosen by
            // the editor's kind.
            message = e.message();
        } catch (const Error &) {
            // If "abc" fails to convert in a Number row, the message reads "Значение «abc» не
            // является числом." The text is a plain char string holding Cyrillic, hence fromUtf8.
            message = QString::fromUtf8(refusal).arg(typed);
        }
        if (!message.isEmpty()) {
            dlg::message(this, message, QApplication::applicationName(), QMessageBox::Warning);
            load(r);
            return false;
        }
    }
    // markDirty has normally put the dataset into edit already; the check covers one that has left
    // that state since. The row is still dirty during setValue, so a refresh set off by it does
    // not touch this editor.
    const bool written = vd::guarded(this, [&] {
        if (!m_ds->isEditing())
            m_ds->edit();
        m_ds->setValue(f, value);
    });
    if (!written) {
        load(r);
        return false;
    }
    r.dirty = false;
    // Reading the value back shows it as stored and formatted, for example a typed number in the
    // form numberText gives it.
    load(r);
    return true;
}

// commit stands to the left of && so that it runs even after an earlier refusal: if the first of
// two dirty rows is refused, the second is still written and the result is false.
bool VerticalGrid::commitEditor() {
    bool ok = true;
    for (auto &r : m_rows)
        if (r->dirty)
            ok = commit(*r) && ok;
    return ok;
}

// Watches the line edits and memos for loss of focus and passes each event on, so the editors
// still handle it themselves.
bool VerticalGrid::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::FocusOut) {
        if (Row *r = rowOfEditor(watched)) {
            // A drop-down's own list or the calendar taking the focus does
            // not end the edit.
            QWidget *popup = QApplication::activePopupWidget();
            // While a combo's list is open, writing waits for the pick, which arrives through
            // activated. Committing here could refuse half-typed lookup text although the user is
            // still choosing.
            if (!(popup && r->editor->isAncestorOf(popup)) && !(r->combo && r->combo->view()->isVisible()))
                commit(*r);
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vd::ui
