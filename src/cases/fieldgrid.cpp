/*
 * Lays out captioned editors in a two-column grid and keeps them in step with the current row of a
 * dataset. Dataset signals run load(), which fills the editors; leaving an editor runs
 * commitGuarded() and commit(), which write its text back and then show the value as the field
 * holds it. While a commit writes, m_loading blocks the reloads its own signals would cause.
 * Handlers find their entry by name, so row and category names must be unique within a grid. Add
 * categories before their rows and call setDataset() after the rows, because addRow() does not
 * load a value.
 */
#include "fieldgrid.h"

#include "app/guard.h"
#include "data/dataset.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolButton>
#include <QWidgetAction>

namespace vd::cases {

namespace {

// Extra left margin of a row under a category. Its caption is narrower by the same amount, so the
// value column stays aligned: with a caption width of 150, a plain row takes 4 + 150 and an
// indented one 18 + 136, both 154.
constexpr int kIndent = 14;

// A memo that tells the grid when the user leaves it.
class MemoEdit : public QPlainTextEdit {
  public:
    using QPlainTextEdit::QPlainTextEdit;
    // QPlainTextEdit has no editingFinished signal, so this callback stands in for it;
    // connectCommit() sets it.
    std::function<void()> onLeave;

  protected:
    void focusOutEvent(QFocusEvent *e) override {
        QPlainTextEdit::focusOutEvent(e);
        if (onLeave)
            onLeave();
    }
};

} // namespace

FieldGrid::FieldGrid(QWidget *parent) : QWidget(parent) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setFrameShape(QFrame::StyledPanel);
    // Created without a parent because setWidget() below hands it to the scroll area, which then
    // owns it.
    m_body = new QWidget;
    m_body->setBackgroundRole(QPalette::Base);
    m_body->setAutoFillBackground(true);
    m_layout = new QGridLayout(m_body);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setHorizontalSpacing(0);
    m_layout->setVerticalSpacing(1);
    m_layout->setColumnStretch(1, 1);
    m_scroll->setWidget(m_body);
    outer->addWidget(m_scroll);
}

void FieldGrid::setCaptionWidth(int width) {
    m_captionWidth = width;
    for (Entry &e : m_entries)
        if (e.label)
            e.label->setFixedWidth(e.row.category.isEmpty() ? width : width - kIndent);
    m_layout->setColumnMinimumWidth(0, width);
}

void FieldGrid::setScrollBarsVisible(bool on) {
    m_scroll->setVerticalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void FieldGrid::addCategory(const QString &name, const QString &caption) {
    Entry e;
    e.row.name = name;
    e.row.caption = caption;
    e.category = true;
    const int r = m_layout->rowCount();
    m_layout->setRowStretch(r, 0);
    auto *toggle = new QToolButton(m_body);
    toggle->setObjectName(name);
    toggle->setText(caption);
    toggle->setAccessibleName(caption);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(Qt::DownArrow);
    toggle->setAutoRaise(true);
    toggle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont f = toggle->font();
    f.setBold(true);
    toggle->setFont(f);
    toggle->setAutoFillBackground(true);
    toggle->setBackgroundRole(QPalette::Button);
    e.toggle = toggle;
    // Spans the caption and value columns.
    m_layout->addWidget(toggle, r, 0, 1, 2);
    m_entries.push_back(std::move(e));
    m_layout->setRowStretch(r + 1, 1);
    connect(toggle, &QToolButton::clicked, this,
            [this, name] { setCategoryExpanded(name, !isCategoryExpanded(name)); });
}

void FieldGrid::addRow(const Row &row) {
    Entry e;
    e.row = row;
    const int r = m_layout->rowCount();
    m_layout->setRowStretch(r, 0);
    // The caption sits in its own cell widget, which updateVisibility() hides through the label's
    // parent, so the indent goes with it.
    auto *cell = new QWidget(m_body);
    auto *cellLayout = new QHBoxLayout(cell);
    cellLayout->setContentsMargins(row.category.isEmpty() ? 4 : 4 + kIndent, 0, 4, 0);
    e.label = new QLabel(row.caption, cell);
    e.label->setObjectName(row.name + QStringLiteral("Caption"));
    e.label->setFixedWidth(row.category.isEmpty() ? m_captionWidth : m_captionWidth - kIndent);
    e.label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    e.label->setContentsMargins(0, 3, 0, 0);
    cellLayout->addWidget(e.label);
    m_layout->addWidget(cell, r, 0);

    switch (row.kind) {
    case Kind::Memo: {
        auto *memo = new MemoEdit(m_body);
        // Tab moves on to the next editor, which also commits the memo, instead of typing a tab
        // character.
        memo->setTabChangesFocus(true);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        e.memo = memo;
        e.editor = memo;
        break;
    }
    case Kind::DropDown: {
        auto *combo = new QComboBox(m_body);
        combo->setEditable(true);
        // Typed text is not added to the list, and without a completer Qt does not complete it to
        // a similar item, so it is stored exactly as typed.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCompleter(nullptr);
        combo->addItems(row.items);
        e.combo = combo;
        e.editor = combo;
        break;
    }
    case Kind::Date: {
        auto *box = new QWidget(m_body);
        auto *l = new QHBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        e.line = new QLineEdit(box);
        e.line->setPlaceholderText(QStringLiteral("дд.мм.гггг"));
        auto *button = new QToolButton(box);
        button->setObjectName(row.name + QStringLiteral("Button"));
        button->setArrowType(Qt::DownArrow);
        button->setAccessibleName(row.caption + QStringLiteral(": календарь"));
        button->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(button);
        auto *calendar = new QCalendarWidget(menu);
        calendar->setGridVisible(true);
        auto *action = new QWidgetAction(menu);
        action->setDefaultWidget(calendar);
        menu->addAction(action);
        button->setMenu(menu);
        QLineEdit *line = e.line;
        // Each time it opens, the calendar starts at the date typed so far. Text that is no date,
        // such as "31.02.2024" or an empty line, gives today.
        connect(menu, &QMenu::aboutToShow, calendar, [calendar, line] {
            const QDate d = QDate::fromString(line->text(), QStringLiteral("dd.MM.yyyy"));
            calendar->setSelectedDate(d.isValid() ? d : QDate::currentDate());
        });
        const QString name = row.name;
        connect(calendar, &QCalendarWidget::clicked, this, [this, menu, name](QDate d) {
            // A click inside an embedded widget does not close the menu by itself. Likewise
            // setText() does not emit editingFinished, so the commit below has to be called
            // directly.
            menu->close();
            Entry *en = entry(name);
            en->line->setText(d.toString(QStringLiteral("dd.MM.yyyy")));
            commitGuarded(*en);
        });
        l->addWidget(e.line, 1);
        l->addWidget(button);
        e.editor = box;
        break;
    }
    // Text, Number and Time all get a plain line edit that accepts any input; a value is tested
    // only when commit() writes it to the field.
    default:
        e.line = new QLineEdit(m_body);
        if (row.kind == Kind::Time)
            e.line->setPlaceholderText(QStringLiteral("чч:мм:сс"));
        e.editor = e.line;
        break;
    }
    // For a date row this names the box around the line and its button, and editorFor() returns
    // that box. The accessible name and the label's buddy go to the input widget inside it.
    e.editor->setObjectName(row.name);
    for (QWidget *w : {static_cast<QWidget *>(e.line), static_cast<QWidget *>(e.memo), static_cast<QWidget *>(e.combo)})
        if (w)
            w->setAccessibleName(row.caption);
    e.label->setBuddy(e.line   ? static_cast<QWidget *>(e.line)
                      : e.memo ? static_cast<QWidget *>(e.memo)
                               : static_cast<QWidget *>(e.combo));
    m_layout->addWidget(e.editor, r, 1);
    m_entries.push_back(std::move(e));
    m_layout->setRowStretch(r + 1, 1);
    // Works on the stored entry, since e has been moved from by now.
    connectCommit(m_entries.back());
    updateVisibility();
}

// The handlers keep the row's name and look the entry up when they run. One user action may
// trigger two of them, but the second finds the field equal to the text and commit() returns
// early.
void FieldGrid::connectCommit(Entry &e) {
    const QString name = e.row.name;
    auto commitRow = [this, name] {
        if (Entry *en = entry(name))
            commitGuarded(*en);
    };
    if (e.line)
        connect(e.line, &QLineEdit::editingFinished, this, commitRow);
    if (e.combo) {
        // activated covers a pick from the list, editingFinished covers typed text.
        connect(e.combo, &QComboBox::activated, this, commitRow);
        connect(e.combo->lineEdit(), &QLineEdit::editingFinished, this, commitRow);
    }
    if (e.memo) {
        // The cast holds because addRow() creates a MemoEdit for every memo entry.
        static_cast<MemoEdit *>(e.memo)->onLeave = commitRow;
        connect(e.memo, &QPlainTextEdit::textChanged, this, [this, name] {
            if (Entry *en = entry(name))
                fitMemo(*en);
        });
        fitMemo(e);
    }
}

void FieldGrid::fitMemo(Entry &e) {
    // The row grows with its text (one to eight lines).
    const int lines = std::clamp(int(e.memo->document()->lineCount()), 1, 8);
    // A single line still gets the height of two. With a line spacing of 16, one line gives 2 * 16
    // + 8 = 40 pixels and twelve lines give 8 * 16 + 8 = 136.
    const int h = e.memo->fontMetrics().lineSpacing() * std::max(lines, 2) + 8;
    e.memo->setFixedHeight(h);
}

FieldGrid::Entry *FieldGrid::entry(const QString &name) {
    for (Entry &e : m_entries)
        if (e.row.name == name)
            return &e;
    return nullptr;
}

const FieldGrid::Entry *FieldGrid::entry(const QString &name) const {
    for (const Entry &e : m_entries)
        if (e.row.name == name)
            return &e;
    return nullptr;
}

// Null is accepted: the old connections are dropped and load() empties the editors.
void FieldGrid::setDataset(Dataset *dataset) {
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_ds = dataset;
    if (dataset) {
        auto reload = [this] { load(); };
        m_connections << connect(dataset, &Dataset::currentChanged, this, reload)
                      << connect(dataset, &Dataset::resetDone, this, reload)
                      << connect(dataset, &Dataset::stateChanged, this, reload)
                      << connect(dataset, &Dataset::rowChanged, this, [this](int row) {
                             if (m_ds && row == m_ds->currentRow())
                                 load();
                         });
    }
    load();
}

QString FieldGrid::textOf(const Entry &e) const {
    if (e.line)
        return e.line->text();
    if (e.memo)
        return e.memo->toPlainText();
    if (e.combo)
        return e.combo->currentText();
    return {};
}

// Leaves equal text alone, which keeps the cursor in place. None of these setters emits a signal
// that commits, so filling an editor never writes to the dataset; a memo only adjusts its height.
void FieldGrid::setTextOf(Entry &e, const QString &text) {
    if (e.line && e.line->text() != text)
        e.line->setText(text);
    else if (e.memo && e.memo->toPlainText() != text)
        e.memo->setPlainText(text);
    else if (e.combo && e.combo->currentText() != text)
        e.combo->setEditText(text);
}

void FieldGrid::load() {
    if (m_loading)
        return;
    const bool have = m_ds && m_ds->isActive() && m_ds->currentRow() >= 0;
    for (Entry &e : m_entries) {
        if (e.category)
            continue;
        // A row whose field the dataset lacks shows empty text, and commit() ignores it.
        const bool bound = have && m_ds->fieldIndex(e.row.field) >= 0;
        setTextOf(e, bound ? m_ds->text(e.row.field) : QString());
    }
}

void FieldGrid::commit(Entry &e) {
    if (e.category || !m_ds || !m_ds->isActive() || m_ds->fieldIndex(e.row.field) < 0)
        return;
    const QString text = textOf(e);
    // Passing through an unchanged editor must not put the row into edit state.
    if (m_ds->currentRow() >= 0 && m_ds->text(e.row.field) == text)
        return;
    // In an empty list, leaving an empty editor must not start a new row; text typed there goes on
    // to edit(), which does.
    if (m_ds->currentRow() < 0 && !m_ds->isEditing() && text.isEmpty())
        return;
    // Without the flag, the signals from edit() and setValue() would reload the grid and wipe text
    // in other editors that is not yet committed.
    m_loading = true; // the row's own change must not reset the editors
    try {
        if (!m_ds->isEditing())
            m_ds->edit();
        m_ds->setValue(e.row.field, text);
    } catch (...) {
        // After an error the editor keeps the rejected text, because the refresh at the end is
        // skipped.
        m_loading = false;
        throw;
    }
    m_loading = false;
    // Show the value as the field holds it (a date in its own form).
    setTextOf(e, m_ds->text(e.row.field));
}

// Used by the signal handlers. commitEditor() and setValue() call commit() directly, so there an
// error reaches the caller.
void FieldGrid::commitGuarded(Entry &e) {
    if (m_loading)
        return;
    guarded(this, [&] { commit(e); });
}

// Needed before posting: clicking a tool button does not take the focus, so the last editor may
// still hold unwritten text. The first value that fails stops the loop, leaving earlier rows
// written and later ones not.
void FieldGrid::commitEditor() {
    for (Entry &e : m_entries)
        commit(e);
}

void FieldGrid::setValue(const QString &rowName, const QString &text) {
    Entry *e = entry(rowName);
    if (!e || e->category)
        return;
    setTextOf(*e, text);
    commit(*e);
}

QWidget *FieldGrid::editorFor(const QString &rowName) const {
    const Entry *e = entry(rowName);
    return e ? (e->category ? static_cast<QWidget *>(e->toggle) : e->editor) : nullptr;
}

QString FieldGrid::editorText(const QString &rowName) const {
    const Entry *e = entry(rowName);
    return e ? textOf(*e) : QString();
}

QStringList FieldGrid::rowNames() const {
    QStringList out;
    for (const Entry &e : m_entries)
        out << e.row.name;
    return out;
}

QString FieldGrid::captionOf(const QString &rowName) const {
    const Entry *e = entry(rowName);
    return e ? e->row.caption : QString();
}

QString FieldGrid::categoryOf(const QString &rowName) const {
    const Entry *e = entry(rowName);
    return e ? e->row.category : QString();
}

bool FieldGrid::isCategory(const QString &name) const {
    const Entry *e = entry(name);
    return e && e->category;
}

void FieldGrid::setCategoryExpanded(const QString &name, bool expanded) {
    Entry *e = entry(name);
    if (!e || !e->category)
        return;
    e->expanded = expanded;
    e->toggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    updateVisibility();
}

bool FieldGrid::isCategoryExpanded(const QString &name) const {
    const Entry *e = entry(name);
    return e && e->expanded;
}

void FieldGrid::updateVisibility() {
    for (Entry &e : m_entries) {
        if (e.category || e.row.category.isEmpty())
            continue;
        // An unknown category counts as collapsed, so a row added before its category starts
        // hidden. Hidden rows are still loaded and committed.
        const bool shown = isCategoryExpanded(e.row.category);
        e.label->parentWidget()->setVisible(shown);
        e.editor->setVisible(shown);
    }
}

} // namespace vd::cases
