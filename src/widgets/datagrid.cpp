#include "datagrid.h"

#include "data/dataset.h"
#include "data/displayformat.h"
#include "data/error.h"
#include "datagrid_accessible.h"
#include "datagrid_p.h"
#include "datasetmodel.h"
#include "dialogs.h"
#include "gridmodel.h"

#include <QAccessible>
#include <QApplication>
#include <QDateEdit>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMetaMethod>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace vd::ui {

using detail::GridModel;

namespace {

int rowHeightFor(const QFontMetrics &fm) {
    return fm.height() + 6;
}

QColor blend(const QColor &a, const QColor &b, double t) {
    return QColor::fromRgbF(float(a.redF() * t + b.redF() * (1 - t)), float(a.greenF() * t + b.greenF() * (1 - t)),
                            float(a.blueF() * t + b.blueF() * (1 - t)));
}

// Small navigator pictures drawn from shapes, so they need no image files
// and follow the palette.
QIcon navIcon(NavButton which, const QPalette &pal) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = pal.color(QPalette::ButtonText);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    auto tri = [&](double x, bool left) {
        QPolygonF poly;
        if (left)
            poly << QPointF(x + 5, 3) << QPointF(x + 5, 13) << QPointF(x, 8);
        else
            poly << QPointF(x, 3) << QPointF(x, 13) << QPointF(x + 5, 8);
        p.drawPolygon(poly);
    };
    switch (which) {
    case NavButton::First:
        p.drawRect(QRectF(3, 3, 2, 10));
        tri(6, true);
        break;
    case NavButton::PriorPage:
        tri(2, true);
        tri(8, true);
        break;
    case NavButton::Prior:
        tri(5, true);
        break;
    case NavButton::Next:
        tri(6, false);
        break;
    case NavButton::NextPage:
        tri(3, false);
        tri(9, false);
        break;
    case NavButton::Last:
        tri(5, false);
        p.drawRect(QRectF(11, 3, 2, 10));
        break;
    case NavButton::Insert:
        p.drawRect(QRectF(7, 3, 2, 10));
        p.drawRect(QRectF(3, 7, 10, 2));
        break;
    case NavButton::Delete:
        p.drawRect(QRectF(3, 7, 10, 2));
        break;
    case NavButton::Edit: {
        QPolygonF poly;
        poly << QPointF(11, 2) << QPointF(14, 5) << QPointF(6, 13) << QPointF(2, 14) << QPointF(3, 10);
        p.drawPolygon(poly);
        break;
    }
    case NavButton::Post: {
        p.setPen(QPen(ink, 2));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF() << QPointF(3, 8) << QPointF(7, 12) << QPointF(13, 4));
        break;
    }
    case NavButton::Cancel:
        p.setPen(QPen(ink, 2));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    case NavButton::Refresh: {
        p.setPen(QPen(ink, 2));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(3, 3, 10, 10), 90 * 16, 270 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPolygon(QPolygonF() << QPointF(8, 0) << QPointF(12, 3) << QPointF(8, 6));
        break;
    }
    case NavButton::SetBookmark:
    case NavButton::GotoBookmark: {
        QPolygonF poly;
        poly << QPointF(4, 2) << QPointF(12, 2) << QPointF(12, 14) << QPointF(8, 10) << QPointF(4, 14);
        if (which == NavButton::SetBookmark) {
            p.drawPolygon(poly);
        } else {
            p.setPen(QPen(ink, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawPolygon(poly);
        }
        break;
    }
    case NavButton::Filter: {
        QPolygonF poly;
        poly << QPointF(2, 3) << QPointF(14, 3) << QPointF(9, 9) << QPointF(9, 14) << QPointF(7, 13) << QPointF(7, 9);
        p.drawPolygon(poly);
        break;
    }
    }
    return QIcon(pm);
}

} // namespace

// ---- header ----------------------------------------------------------------

namespace detail {

GridHeader::GridHeader(DataGrid *grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid) {
    setSectionsClickable(false);
    setHighlightSections(false);
    setSectionsMovable(false);
    setStretchLastSection(false);
    setSectionResizeMode(QHeaderView::Interactive);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setTextElideMode(Qt::ElideRight);
}

void GridHeader::mousePressEvent(QMouseEvent *event) {
    QHeaderView::mousePressEvent(event);
    m_pressSection = -1;
    if (event->button() == Qt::LeftButton && cursor().shape() != Qt::SplitHCursor) {
        m_pressPos = event->position().toPoint();
        m_pressSection = logicalIndexAt(m_pressPos);
    }
}

void GridHeader::mouseMoveEvent(QMouseEvent *event) {
    const bool canGroup = m_grid->groupByBox() && m_grid->groupByBox()->isVisible();
    if (canGroup && m_pressSection >= 0 && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        const int section = m_pressSection;
        m_pressSection = -1;
        auto *mime = new QMimeData;
        mime->setData(QString::fromLatin1(kColumnMime), m_grid->columnAt(section).name.toUtf8());
        auto *drag = new QDrag(this);
        drag->setMimeData(mime);
        const QRect r(sectionViewportPosition(section), 0, sectionSize(section), height());
        drag->setPixmap(grab(r));
        drag->setHotSpot(m_pressPos - r.topLeft());
        drag->exec(Qt::MoveAction);
        return;
    }
    QHeaderView::mouseMoveEvent(event);
}

void GridHeader::mouseReleaseEvent(QMouseEvent *event) {
    const int section = m_pressSection;
    m_pressSection = -1;
    QHeaderView::mouseReleaseEvent(event);
    // A click (not a drag or a resize) on a column's header sorts by it.
    if (event->button() == Qt::LeftButton && section >= 0 && logicalIndexAt(event->position().toPoint()) == section &&
        (event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        m_grid->headerClicked(section, event->modifiers());
}

void GridHeader::initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const {
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    const auto *gm = static_cast<const GridModel *>(m_grid->viewModel());
    const int pos = gm->sortPosition(logicalIndex);
    if (pos < 0)
        return;
    // The style's names for the arrows are those QHeaderView itself uses:
    // ascending shows SortDown.
    option->sortIndicator = gm->sort()[size_t(pos)].second == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                                 : QStyleOptionHeader::SortUp;
}

// ---- row indicator ---------------------------------------------------------

RowIndicator::RowIndicator(DataGrid *grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid) {
    setSectionsClickable(false);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Fixed);
    setMinimumSectionSize(4);
}

QSize RowIndicator::sizeHint() const {
    return QSize(14, 0);
}

void RowIndicator::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const {
    painter->save();
    painter->fillRect(rect, palette().button());
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    Dataset *ds = m_grid->dataset();
    auto *gm = static_cast<GridModel *>(m_grid->viewModel());
    if (ds && ds->isActive() && gm->rowOf(ds->currentRow()) == m_grid->m_window->toSource(logicalIndex)) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette().color(QPalette::ButtonText));
        const QPointF c = QRectF(rect).center();
        if (ds->state() == DsState::Insert) {
            painter->setPen(QPen(palette().color(QPalette::ButtonText), 1.5));
            for (int a = 0; a < 3; ++a) {
                const double ang = a * 3.14159265 / 3;
                painter->drawLine(QPointF(c.x() - 4 * std::cos(ang), c.y() - 4 * std::sin(ang)),
                                  QPointF(c.x() + 4 * std::cos(ang), c.y() + 4 * std::sin(ang)));
            }
        } else if (ds->state() == DsState::Edit) {
            // An I-beam: the row is being edited.
            painter->setPen(QPen(palette().color(QPalette::ButtonText), 1.5));
            painter->drawLine(QPointF(c.x(), c.y() - 5), QPointF(c.x(), c.y() + 5));
            painter->drawLine(QPointF(c.x() - 2.5, c.y() - 5), QPointF(c.x() + 2.5, c.y() - 5));
            painter->drawLine(QPointF(c.x() - 2.5, c.y() + 5), QPointF(c.x() + 2.5, c.y() + 5));
        } else {
            QPolygonF tri;
            tri << QPointF(c.x() - 2.5, c.y() - 4.5) << QPointF(c.x() - 2.5, c.y() + 4.5)
                << QPointF(c.x() + 2.5, c.y());
            painter->drawPolygon(tri);
        }
    }
    painter->restore();
}

// ---- group-by box ----------------------------------------------------------

GroupByBox::GroupByBox(DataGrid *grid) : QFrame(grid), m_grid(grid) {
    setObjectName(QStringLiteral("groupByBox"));
    setAcceptDrops(true);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Dark));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::BrightText));
    setPalette(pal);
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(6, 4, 6, 4);
    m_hint = new QLabel(QStringLiteral("Перетащите сюда заголовок столбца, чтобы сгруппировать по нему"), this);
    m_chip = new QToolButton(this);
    m_chip->setAutoRaise(false);
    m_chip->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_chip->setToolTip(QStringLiteral("Разгруппировать"));
    QPalette chipPal = QApplication::palette();
    m_chip->setPalette(chipPal);
    m_chip->setAutoFillBackground(true);
    connect(m_chip, &QToolButton::clicked, grid, [grid] { grid->groupBy(QString()); });
    lay->addWidget(m_chip);
    lay->addWidget(m_hint);
    lay->addStretch();
    setMinimumHeight(fontMetrics().height() * 2 + 6);
    refresh();
}

void GroupByBox::refresh() {
    const QString field = m_grid->groupField();
    m_chip->setVisible(!field.isEmpty());
    m_hint->setVisible(field.isEmpty());
    if (!field.isEmpty()) {
        QString caption = field;
        for (int i = 0; i < m_grid->columnCount(); ++i)
            if (m_grid->columnAt(i).field.compare(field, Qt::CaseInsensitive) == 0 &&
                !m_grid->columnAt(i).caption.isEmpty())
                caption = m_grid->columnAt(i).caption;
        m_chip->setText(caption + QStringLiteral("  ×"));
        m_chip->setAccessibleName(QStringLiteral("Группировка: ") + caption);
    }
}

void GroupByBox::dragEnterEvent(QDragEnterEvent *event) {
    if (event->mimeData()->hasFormat(QString::fromLatin1(kColumnMime)))
        event->acceptProposedAction();
}

void GroupByBox::dropEvent(QDropEvent *event) {
    const QString name = QString::fromUtf8(event->mimeData()->data(QString::fromLatin1(kColumnMime)));
    if (const GridColumn *c = m_grid->column(name)) {
        m_grid->groupBy(c->field);
        event->acceptProposedAction();
    }
}

// ---- footer ----------------------------------------------------------------

GridFooter::GridFooter(DataGrid *grid) : QWidget(grid), m_grid(grid) {
    setObjectName(QStringLiteral("footer"));
    setAccessibleName(QStringLiteral("Итоги"));
}

QSize GridFooter::sizeHint() const {
    return QSize(100, fontMetrics().height() + 8);
}

void GridFooter::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(rect().topLeft(), rect().topRight());
    const QString text = m_grid->footerText();
    if (text.isEmpty())
        return;
    QTableView *view = m_grid->tableView();
    auto *gm = static_cast<GridModel *>(m_grid->viewModel());
    int col = -1;
    for (int i = 0; i < gm->columnCount(); ++i)
        if (gm->columns()[size_t(i)].field.compare(m_grid->m_sumField, Qt::CaseInsensitive) == 0 &&
            !view->isColumnHidden(i))
            col = i;
    QRect cell;
    // The footer and the view are siblings: map through the grid.
    const int x0 = view->viewport()->mapTo(m_grid, QPoint(0, 0)).x() - mapTo(m_grid, QPoint(0, 0)).x();
    if (col >= 0)
        cell = QRect(x0 + view->columnViewportPosition(col), 0, view->columnWidth(col), height());
    else
        cell = QRect(x0, 0, view->viewport()->width(), height());
    QRect box = cell.adjusted(2, 3, -2, -3);
    // A sum wider than its column grows to the left rather than being cut.
    const int need = fontMetrics().horizontalAdvance(text) + 8;
    if (box.width() < need)
        box.setLeft(std::max(0, box.right() - need));
    p.setPen(palette().color(QPalette::Mid));
    p.setBrush(palette().base());
    p.drawRect(box);
    p.setPen(palette().color(QPalette::Text));
    p.drawText(box.adjusted(2, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter, text);
}

// ---- navigator -------------------------------------------------------------

GridNavigator::GridNavigator(DataGrid *grid) : QWidget(grid), m_grid(grid) {
    setObjectName(QStringLiteral("navigator"));
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(2, 1, 2, 1);
    lay->setSpacing(0);
    const struct {
        NavButton which;
        const char *text;
    } defs[] = {
        {NavButton::First, "Первая запись"},
        {NavButton::PriorPage, "Предыдущая страница"},
        {NavButton::Prior, "Предыдущая запись"},
        {NavButton::Next, "Следующая запись"},
        {NavButton::NextPage, "Следующая страница"},
        {NavButton::Last, "Последняя запись"},
        {NavButton::Insert, "Вставить запись"},
        {NavButton::Delete, "Удалить запись"},
        {NavButton::Edit, "Изменить запись"},
        {NavButton::Post, "Сохранить изменения"},
        {NavButton::Cancel, "Отменить изменения"},
        {NavButton::Refresh, "Обновить данные"},
        {NavButton::SetBookmark, "Поставить закладку"},
        {NavButton::GotoBookmark, "Перейти к закладке"},
        {NavButton::Filter, "Фильтр"},
    };
    for (const auto &d : defs) {
        auto *b = new QToolButton(this);
        const QString text = QString::fromUtf8(d.text);
        b->setIcon(navIcon(d.which, palette()));
        b->setToolTip(text);
        b->setAccessibleName(text);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        if (d.which == NavButton::Filter)
            b->setCheckable(true);
        lay->addWidget(b);
        m_buttons.append({d.which, b});
        const NavButton which = d.which;
        connect(b, &QToolButton::clicked, grid, [this, which](bool checked) {
            Dataset *ds = m_grid->dataset();
            auto page = [this] {
                QTableView *v = m_grid->tableView();
                return std::max(1,
                                v->viewport()->height() / std::max(1, v->verticalHeader()->defaultSectionSize()) - 1);
            };
            switch (which) {
            case NavButton::First:
                m_grid->guarded([ds] { ds->first(); });
                break;
            case NavButton::PriorPage:
                m_grid->moveBy(-page());
                break;
            case NavButton::Prior:
                m_grid->moveBy(-1);
                break;
            case NavButton::Next:
                m_grid->moveBy(1);
                break;
            case NavButton::NextPage:
                m_grid->moveBy(page());
                break;
            case NavButton::Last:
                m_grid->guarded([ds] { ds->last(); });
                break;
            case NavButton::Insert:
                m_grid->insertRow();
                break;
            case NavButton::Delete:
                m_grid->deleteCurrentRow();
                break;
            case NavButton::Edit:
                m_grid->editRow();
                break;
            case NavButton::Post:
                m_grid->postRow();
                break;
            case NavButton::Cancel:
                m_grid->cancelRow();
                break;
            case NavButton::Refresh:
                m_grid->refresh();
                break;
            case NavButton::SetBookmark:
                m_grid->m_bookmark = (ds && ds->isActive()) ? ds->rowIdAt(ds->currentRow()) : 0;
                break;
            case NavButton::GotoBookmark:
                if (ds && ds->isActive() && m_grid->m_bookmark != 0) {
                    for (int r = 0; r < ds->rowCount(); ++r)
                        if (ds->rowIdAt(r) == m_grid->m_bookmark) {
                            m_grid->guarded([ds, r] { ds->setCurrentRow(r); });
                            break;
                        }
                }
                break;
            case NavButton::Filter:
                m_filter->setVisible(checked);
                if (checked)
                    m_filter->setFocus();
                else
                    m_filter->clear();
                break;
            }
            updateState();
        });
    }
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("filterEdit"));
    m_filter->setAccessibleName(QStringLiteral("Фильтр"));
    m_filter->setPlaceholderText(QStringLiteral("Фильтр"));
    m_filter->setClearButtonEnabled(true);
    m_filter->setVisible(false);
    connect(m_filter, &QLineEdit::textChanged, grid, [grid](const QString &t) { grid->setFilterText(t); });
    lay->addSpacing(6);
    lay->addWidget(m_filter, 1);
    lay->addStretch();
}

QToolButton *GridNavigator::button(NavButton which) const {
    for (const auto &p : m_buttons)
        if (p.first == which)
            return p.second;
    return nullptr;
}

void GridNavigator::setButtons(NavButtons buttons) {
    for (const auto &p : m_buttons)
        p.second->setVisible(buttons.testFlag(p.first));
    updateState();
}

void GridNavigator::updateState() {
    Dataset *ds = m_grid->dataset();
    const bool active = ds && ds->isActive();
    const int row = active ? ds->currentRow() : -1;
    const int n = active ? ds->rowCount() : 0;
    const bool editing = active && ds->isEditing();
    for (const auto &p : m_buttons) {
        bool on = active;
        switch (p.first) {
        case NavButton::First:
        case NavButton::PriorPage:
        case NavButton::Prior:
            on = active && row > 0;
            break;
        case NavButton::Next:
        case NavButton::NextPage:
        case NavButton::Last:
            on = active && row >= 0 && row < n - 1;
            break;
        case NavButton::Delete:
            on = active && n > 0;
            break;
        case NavButton::Edit:
            on = active && !editing;
            break;
        case NavButton::Post:
        case NavButton::Cancel:
            on = editing;
            break;
        case NavButton::GotoBookmark:
            on = active && m_grid->m_bookmark != 0;
            break;
        case NavButton::Filter:
            on = true;
            break;
        default:
            break;
        }
        p.second->setEnabled(on);
    }
}

// ---- delegate --------------------------------------------------------------

GridDelegate::GridDelegate(DataGrid *grid, GridModel *model)
    : QStyledItemDelegate(grid), m_grid(grid), m_model(model) {}

void GridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *w = option.widget;
    QStyle *style = w ? w->style() : QApplication::style();
    if (index.data(GroupRowRole).toBool()) {
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
        {
            const QString text = index.data(Qt::DisplayRole).toString();
            if (!text.isEmpty()) {
                QStyleOption arrow;
                arrow.rect = QRect(opt.rect.left() + 2, opt.rect.top(), 12, opt.rect.height());
                arrow.palette = opt.palette;
                arrow.state = QStyle::State_Enabled;
                const bool expanded = index.data(GroupExpandedRole).toBool();
                style->drawPrimitive(expanded ? QStyle::PE_IndicatorArrowDown : QStyle::PE_IndicatorArrowRight, &arrow,
                                     painter, w);
                painter->save();
                painter->setPen(opt.palette.color((opt.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                                       : QPalette::Text));
                painter->drawText(opt.rect.adjusted(18, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
                painter->restore();
            }
        }
        return;
    }
    const auto &cols = m_model->columns();
    if (index.column() < 0 || index.column() >= int(cols.size()))
        return;
    const GridColumn &col = cols[size_t(index.column())];
    if (customDraw) {
        QStyleOptionViewItem hookOpt = opt;
        if (opt.state & QStyle::State_Selected) {
            const QPalette::ColorGroup cg = (opt.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
            hookOpt.backgroundBrush = opt.palette.brush(cg, QPalette::Highlight);
            hookOpt.palette.setBrush(QPalette::Text, opt.palette.brush(cg, QPalette::HighlightedText));
        } else if (hookOpt.backgroundBrush.style() == Qt::NoBrush) {
            hookOpt.backgroundBrush = opt.palette.base();
        }
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(hookOpt.palette.color(QPalette::Text));
        painter->setBrush(hookOpt.backgroundBrush);
        const bool done = customDraw(painter, hookOpt, index, col);
        painter->restore();
        if (done)
            return;
    }
    if (m_model->kindOf(index.column()) == ColumnKind::Image) {
        const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
        opt.text.clear();
        opt.icon = QIcon();
        opt.features &= ~QStyleOptionViewItem::HasDecoration;
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
        if (!icon.isNull()) {
            const int s = std::min(16, opt.rect.height() - 2);
            const QRect r(opt.rect.center().x() - s / 2, opt.rect.center().y() - s / 2, s, s);
            icon.paint(painter, r);
        }
        return;
    }
    QStyledItemDelegate::paint(painter, option, index);
}

QWidget *GridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const {
    const ColumnKind kind = m_model->kindOf(index.column());
    QWidget *editor = nullptr;
    switch (kind) {
    case ColumnKind::Memo: {
        auto *e = new QPlainTextEdit(parent);
        e->setTabChangesFocus(true);
        connect(e, &QPlainTextEdit::textChanged, e, [e] { e->setProperty("vdDirty", true); });
        editor = e;
        break;
    }
    case ColumnKind::Date: {
        auto *e = new QDateEdit(parent);
        e->setCalendarPopup(true);
        e->setDisplayFormat(kDisplayDateFormat);
        connect(e, &QDateEdit::dateChanged, e, [e] { e->setProperty("vdDirty", true); });
        editor = e;
        break;
    }
    case ColumnKind::Time:
    case ColumnKind::TimeHM: {
        auto *e = new QTimeEdit(parent);
        e->setDisplayFormat(kind == ColumnKind::TimeHM ? QStringLiteral("HH:mm") : QStringLiteral("HH:mm:ss"));
        connect(e, &QTimeEdit::timeChanged, e, [e] { e->setProperty("vdDirty", true); });
        editor = e;
        break;
    }
    case ColumnKind::Check:
    case ColumnKind::Image:
        return nullptr;
    default: {
        auto *e = new QLineEdit(parent);
        e->setFrame(false);
        if (kind == ColumnKind::Number)
            e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        const int f = m_model->fieldOf(index.column());
        Dataset *ds = m_grid->dataset();
        if (f >= 0 && ds && ds->field(f).width > 0)
            e->setMaxLength(ds->field(f).width);
        connect(e, &QLineEdit::textEdited, e, [e] { e->setProperty("vdDirty", true); });
        editor = e;
        break;
    }
    }
    editor->setAccessibleName(m_model->columns()[size_t(index.column())].caption);
    m_grid->m_editor = editor;
    return editor;
}

void GridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const {
    const QVariant v = index.data(Qt::EditRole);
    const QSignalBlocker block(editor);
    if (auto *e = qobject_cast<QPlainTextEdit *>(editor)) {
        e->setPlainText(v.toString());
    } else if (auto *e = qobject_cast<QDateEdit *>(editor)) {
        e->setDate(v.toDate().isValid() ? v.toDate() : QDate::currentDate());
    } else if (auto *e = qobject_cast<QTimeEdit *>(editor)) {
        e->setTime(v.toTime().isValid() ? v.toTime() : QTime(0, 0));
    } else if (auto *e = qobject_cast<QLineEdit *>(editor)) {
        if (v.typeId() == QMetaType::Double) {
            QLocale loc(QLocale::Russian, QLocale::Russia);
            loc.setNumberOptions(QLocale::OmitGroupSeparator);
            e->setText(loc.toString(v.toDouble(), 'f', 2));
        } else {
            e->setText(formatValue(v, m_model->kindOf(index.column())));
        }
    }
    editor->setProperty("vdDirty", false);
}

void GridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const {
    // Only what the user changed is written: opening and leaving an editor
    // must not put the row into edit.
    if (!editor->property("vdDirty").toBool())
        return;
    editor->setProperty("vdDirty", false);
    if (auto *e = qobject_cast<QPlainTextEdit *>(editor))
        model->setData(index, e->toPlainText());
    else if (auto *e = qobject_cast<QDateEdit *>(editor))
        model->setData(index, e->date());
    else if (auto *e = qobject_cast<QTimeEdit *>(editor))
        model->setData(index, e->time());
    else if (auto *e = qobject_cast<QLineEdit *>(editor))
        model->setData(index, e->text());
}

void GridDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const {
    if (qobject_cast<QPlainTextEdit *>(editor)) {
        QRect r = option.rect;
        r.setHeight(std::max(r.height(), option.fontMetrics.height() * 4 + 8));
        if (QWidget *vp = editor->parentWidget(); vp && r.bottom() > vp->height())
            r.moveBottom(std::max(r.height() - 1, vp->height() - 1));
        editor->setGeometry(r);
        return;
    }
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
}

} // namespace detail

// ---- DataGrid --------------------------------------------------------------

DataGrid::DataGrid(QWidget *parent) : QWidget(parent) {
    detail::installGridAccessibility();
    m_dsModel = new DatasetModel(this);
    // While the dataset changes its rows the view may move its current
    // index by itself; that must not move the dataset in the middle of its
    // own operation. These handlers run before the view hears of a change.
    for (auto sig : {&QAbstractItemModel::rowsAboutToBeInserted, &QAbstractItemModel::rowsAboutToBeRemoved})
        connect(m_dsModel, sig, this, [this] { ++m_structural; });
    connect(m_dsModel, &QAbstractItemModel::modelAboutToBeReset, this, [this] { ++m_structural; });
    m_model = new GridModel(m_dsModel, this);
    for (auto sig : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_dsModel, sig, this, [this] { m_structural = std::max(0, m_structural - 1); });
    connect(m_dsModel, &QAbstractItemModel::modelReset, this, [this] { m_structural = std::max(0, m_structural - 1); });
    m_view = new detail::GridView(this);
    m_view->setObjectName(QStringLiteral("tableView"));
    m_header = new detail::GridHeader(this);
    m_indicator = new detail::RowIndicator(this);
    m_view->setHorizontalHeader(m_header);
    m_view->setVerticalHeader(m_indicator);
    m_indicator->setDefaultSectionSize(rowHeightFor(fontMetrics()));
    m_indicator->setVisible(false);
    m_window = new detail::WindowModel(m_model, this);
    m_view->setModel(m_window);
    m_view->setAutoScroll(false);
    static_cast<detail::GridView *>(m_view)->onScroll = [this](int value) {
        updateWindow(value);
        syncViewToDataset(false);
    };
    connect(m_window, &detail::WindowModel::windowChanged, this, [this] {
        applySpans();
        m_indicator->viewport()->update();
    });
    m_delegate = new detail::GridDelegate(this, m_model);
    m_view->setItemDelegate(m_delegate);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_view->setWordWrap(false);
    m_view->setTextElideMode(Qt::ElideRight);
    m_view->setCornerButtonEnabled(false);
    m_view->setTabKeyNavigation(false);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    m_header->setContextMenuPolicy(Qt::CustomContextMenu);
    m_chooserButton = new QToolButton(m_view);
    m_chooserButton->setObjectName(QStringLiteral("columnChooserButton"));
    m_chooserButton->setAutoRaise(true);
    m_chooserButton->setArrowType(Qt::DownArrow);
    m_chooserButton->setFocusPolicy(Qt::NoFocus);
    m_chooserButton->setToolTip(QStringLiteral("Выбор столбцов"));
    m_chooserButton->setAccessibleName(QStringLiteral("Выбор столбцов"));
    m_chooserButton->setVisible(false);
    connect(m_chooserButton, &QToolButton::clicked, this,
            [this] { columnChooserMenu()->popup(m_chooserButton->mapToGlobal(QPoint(0, m_chooserButton->height()))); });

    m_groupBox = new detail::GroupByBox(this);
    m_groupBox->setVisible(false);
    m_footer = new detail::GridFooter(this);
    m_footer->setVisible(false);
    m_navigator = new detail::GridNavigator(this);
    m_navigator->setVisible(false);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(m_groupBox);
    lay->addWidget(m_view, 1);
    lay->addWidget(m_footer);
    lay->addWidget(m_navigator);

    setReadOnly(false);

    connect(m_dsModel, &DatasetModel::errorOccurred, this, &DataGrid::reportError);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &cur) { viewCurrentChanged(cur); });
    connect(m_model, &GridModel::layoutRebuilt, this, [this] {
        applySpans();
        recomputeSum();
        syncViewToDataset();
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { applySpans(); });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { applySpans(); });
    connect(m_view, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { emit contextMenuRequested(m_view->viewport()->mapToGlobal(pos)); });
    connect(m_header, &QWidget::customContextMenuRequested, this, &DataGrid::headerMenu);
    connect(m_header, &QHeaderView::sectionResized, this, [this](int section, int, int newSize) {
        if (m_applyingWidths || section < 0 || section >= columnCount() || newSize <= 0)
            return;
        // The user dragged a column edge: the current widths become the
        // new proportions.
        for (int i = 0; i < columnCount(); ++i)
            if (!m_view->isColumnHidden(i) && m_view->columnWidth(i) > 0)
                m_model->columnRef(i).width = m_view->columnWidth(i);
        m_footer->update();
    });
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, m_footer, qOverload<>(&QWidget::update));
}

DataGrid::~DataGrid() {
    for (const auto &c : std::as_const(m_dsConnections))
        disconnect(c);
}

template <typename F> void DataGrid::guarded(F &&f) {
    try {
        f();
    } catch (const Error &e) {
        reportError(e.message());
    } catch (const std::exception &e) {
        reportError(QString::fromLocal8Bit(e.what()));
    }
    syncViewToDataset();
    updateNavigator();
}

void DataGrid::reportError(const QString &message) {
    static const QMetaMethod signal = QMetaMethod::fromSignal(&DataGrid::errorOccurred);
    emit errorOccurred(message);
    if (!isSignalConnected(signal))
        dlg::showError(this, message);
}

void DataGrid::setDataset(Dataset *dataset) {
    for (const auto &c : std::as_const(m_dsConnections))
        disconnect(c);
    m_dsConnections.clear();
    m_ds = dataset;
    m_bookmark = 0;
    m_dsModel->setDataset(dataset);
    if (dataset) {
        m_dsConnections << connect(dataset, &Dataset::currentChanged, this, [this](int row) {
            if (!m_model->isMapped() && m_sumFieldIndex >= 0) {
                m_sumCacheRow = row;
                m_sumCacheValue = m_ds->valueAt(row, m_sumFieldIndex).toDouble();
            }
            syncViewToDataset();
            updateNavigator();
        });
        m_dsConnections << connect(dataset, &Dataset::stateChanged, this, [this] {
            m_indicator->viewport()->update();
            updateNavigator();
        });
        m_dsConnections << connect(dataset, &Dataset::rowChanged, this, [this](int row) { sumRowChanged(row); });
        m_dsConnections << connect(dataset, &Dataset::rowInserted, this, [this](int row) {
            if (m_sumFieldIndex < 0)
                return;
            if (m_model->isMapped())
                return recomputeSum();
            const double v = m_ds->valueAt(row, m_sumFieldIndex).toDouble();
            m_sumAcc += v;
            m_sum = double(m_sumAcc);
            m_sumCacheRow = row;
            m_sumCacheValue = v;
            footerChanged();
        });
        m_dsConnections << connect(dataset, &Dataset::rowAboutToBeRemoved, this, [this](int row) {
            if (m_sumFieldIndex < 0 || m_model->isMapped())
                return;
            m_sumAcc -= row == m_sumCacheRow ? m_sumCacheValue : m_ds->valueAt(row, m_sumFieldIndex).toDouble();
            m_sum = double(m_sumAcc);
            m_sumCacheRow = -1;
            footerChanged();
        });
        m_dsConnections << connect(dataset, &Dataset::rowRemoved, this, [this] {
            if (m_model->isMapped())
                recomputeSum();
        });
        m_dsConnections << connect(dataset, &QObject::destroyed, this, [this] { setDataset(nullptr); });
    }
    recomputeSum();
    syncViewToDataset();
    updateNavigator();
}

Dataset *DataGrid::dataset() const {
    return m_ds;
}

QAbstractItemModel *DataGrid::viewModel() const {
    return m_model;
}

void DataGrid::addColumn(const GridColumn &column) {
    m_model->addColumn(column);
    const int c = columnCount() - 1;
    m_view->setColumnHidden(c, !column.visible);
    applyWidths();
    applySpans();
    if (m_sumField.compare(column.field, Qt::CaseInsensitive) == 0)
        m_footer->update();
}

void DataGrid::clearColumns() {
    m_model->clearColumns();
    applySpans();
}

int DataGrid::columnCount() const {
    return m_model->columnCount();
}

const GridColumn &DataGrid::columnAt(int index) const {
    return m_model->columns().at(size_t(index));
}

int DataGrid::columnIndex(const QString &name) const {
    const auto &cols = m_model->columns();
    for (size_t i = 0; i < cols.size(); ++i)
        if (cols[i].name == name)
            return int(i);
    return -1;
}

const GridColumn *DataGrid::column(const QString &name) const {
    const int i = columnIndex(name);
    return i < 0 ? nullptr : &m_model->columns()[size_t(i)];
}

void DataGrid::setColumnVisible(const QString &name, bool visible) {
    const int i = columnIndex(name);
    if (i < 0)
        return;
    m_model->columnRef(i).visible = visible;
    m_view->setColumnHidden(i, !visible);
    applyWidths();
    applySpans();
    m_footer->update();
}

bool DataGrid::isColumnVisible(const QString &name) const {
    const int i = columnIndex(name);
    return i >= 0 && !m_view->isColumnHidden(i);
}

QStringList DataGrid::visibleColumns() const {
    QStringList out;
    for (int v = 0; v < m_header->count(); ++v) {
        const int logical = m_header->logicalIndex(v);
        if (!m_header->isSectionHidden(logical))
            out << columnAt(logical).name;
    }
    return out;
}

int DataGrid::columnWidth(const QString &name) const {
    const int i = columnIndex(name);
    return i < 0 || m_view->isColumnHidden(i) ? 0 : m_view->columnWidth(i);
}

void DataGrid::applyWidths() {
    QVector<int> design;
    QVector<int> which;
    for (int i = 0; i < columnCount(); ++i) {
        if (m_view->isColumnHidden(i))
            continue;
        design << columnAt(i).width;
        which << i;
    }
    const QVector<int> widths = proportionalWidths(design, m_view->viewport()->width());
    QScopedValueRollback guard(m_applyingWidths, true);
    for (int k = 0; k < which.size(); ++k)
        m_header->resizeSection(which[k], std::max(widths[k], 1));
    int first = 0;
    while (first < columnCount() && m_view->isColumnHidden(first))
        ++first;
    m_model->setFirstVisibleColumn(first);
    m_footer->update();
}

void DataGrid::applySpans() {
    m_view->clearSpans();
    if (!m_model->isMapped() || m_model->groupField().isEmpty())
        return;
    int first = 0;
    while (first < columnCount() && m_view->isColumnHidden(first))
        ++first;
    const int span = columnCount() - first;
    if (span < 2)
        return;
    for (int w = 0; w < m_window->rowCount(); ++w)
        if (m_model->isGroupRow(m_window->toSource(w)))
            m_view->setSpan(w, first, 1, span);
}

QModelIndex DataGrid::viewIndex(int row, int column) {
    if (row < 0 || row >= m_model->rowCount())
        return {};
    ensureRowVisible(row);
    return m_window->index(m_window->fromSource(row), column);
}

void DataGrid::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applyWidths();
}

void DataGrid::setReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    m_model->setReadOnly(readOnly);
    m_dsModel->setEditable(!readOnly);
    m_view->setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                                     : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                           QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setNavigatorButtons(m_navButtons);
}

QColor DataGrid::evenRowColor(const QPalette &palette) {
    // The light blend of the selection colour into the window colour that
    // inactive caption gradients use.
    return blend(palette.color(QPalette::Highlight), palette.color(QPalette::Base), 0.18);
}

QColor DataGrid::oddRowColor(const QPalette &palette) {
    return palette.color(QPalette::ToolTipBase);
}

void DataGrid::setAlternateRowStyles(bool on) {
    m_alternate = on;
    m_model->setAlternate(on, evenRowColor(palette()), oddRowColor(palette()));
}

void DataGrid::setRowIndicator(bool on) {
    m_indicator->setVisible(on);
    placeChooserButton();
}

void DataGrid::setHeaderVisible(bool on) {
    m_header->setVisible(on);
    placeChooserButton();
}

// With a row indicator the header's left corner holds the button that
// opens the column chooser (the header's context menu offers it too).
void DataGrid::placeChooserButton() {
    const bool shown = m_chooser && !m_header->isHidden() && !m_indicator->isHidden();
    m_chooserButton->setVisible(shown);
    if (!shown)
        return;
    const int w = m_indicator->sizeHint().width();
    const int h = m_header->sizeHint().height();
    m_chooserButton->setGeometry(m_view->frameWidth(), m_view->frameWidth(), w, h);
    m_chooserButton->raise();
}

void DataGrid::setGroupByBoxVisible(bool on) {
    m_groupBox->setVisible(on);
}

QWidget *DataGrid::groupByBox() const {
    return m_groupBox;
}

void DataGrid::setColumnChooserEnabled(bool on) {
    m_chooser = on;
    placeChooserButton();
}

void DataGrid::setNavigatorVisible(bool on) {
    m_navigator->setVisible(on);
    updateNavigator();
}

void DataGrid::setNavigatorButtons(NavButtons buttons) {
    m_navButtons = buttons;
    NavButtons shown = buttons;
    if (m_readOnly)
        shown &= NavButtons(~kDataNavButtons & kAllNavButtons);
    m_navigator->setButtons(shown);
}

QWidget *DataGrid::navigator() const {
    return m_navigator;
}

QWidget *DataGrid::footer() const {
    return m_footer;
}

void DataGrid::updateNavigator() {
    if (!m_navigator->isHidden())
        m_navigator->updateState();
    m_indicator->viewport()->update();
}

// ---- footer sum --------------------------------------------------------------

void DataGrid::setFooterSum(const QString &fieldName) {
    m_sumField = fieldName;
    m_footer->setVisible(!fieldName.isEmpty());
    recomputeSum();
}

QString DataGrid::footerText() const {
    return m_sumField.isEmpty() ? QString() : formatAmount(m_sum);
}

void DataGrid::footerChanged() {
    m_footer->setAccessibleDescription(footerText());
    m_footer->update();
}

void DataGrid::recomputeSum() {
    m_sumFieldIndex = -1;
    m_sumAcc = 0;
    m_sumCacheRow = -1;
    if (!m_sumField.isEmpty() && m_ds && m_ds->isActive())
        m_sumFieldIndex = m_ds->fieldIndex(m_sumField);
    if (m_sumFieldIndex >= 0) {
        const int f = m_sumFieldIndex;
        Dataset *ds = m_ds;
        long double acc = 0;
        m_model->forEachDataRow([&](int r) { acc += ds->valueAt(r, f).toDouble(); });
        m_sumAcc = acc;
        m_sumCacheRow = ds->currentRow();
        m_sumCacheValue = ds->valueAt(m_sumCacheRow, f).toDouble();
    }
    m_sum = double(m_sumAcc);
    footerChanged();
}

void DataGrid::sumRowChanged(int row) {
    if (m_sumFieldIndex < 0)
        return;
    if (m_model->isMapped() || row != m_sumCacheRow)
        return recomputeSum();
    const double v = m_ds->valueAt(row, m_sumFieldIndex).toDouble();
    m_sumAcc += (long double)v - m_sumCacheValue;
    m_sumCacheValue = v;
    m_sum = double(m_sumAcc);
    footerChanged();
}

// ---- grouping and filter -----------------------------------------------------

void DataGrid::groupBy(const QString &fieldName) {
    {
        QScopedValueRollback guard(m_syncing, true);
        m_model->setGroupField(fieldName);
    }
    m_groupBox->refresh();
    syncViewToDataset();
}

QString DataGrid::groupField() const {
    return m_model->groupField();
}

int DataGrid::groupCount() const {
    return m_model->groupCount();
}

void DataGrid::setGroupExpanded(int group, bool expanded) {
    {
        QScopedValueRollback guard(m_syncing, true);
        m_model->setGroupExpanded(group, expanded);
    }
    syncViewToDataset();
}

void DataGrid::expandAll() {
    for (int g = 0; g < groupCount(); ++g)
        setGroupExpanded(g, true);
}

void DataGrid::collapseAll() {
    for (int g = 0; g < groupCount(); ++g)
        setGroupExpanded(g, false);
}

void DataGrid::setFilterText(const QString &text) {
    {
        QScopedValueRollback guard(m_syncing, true);
        m_model->setFilter(text);
    }
    syncViewToDataset();
}

QString DataGrid::filterText() const {
    return m_model->filter();
}

// ---- sorting -------------------------------------------------------------------

void DataGrid::setSortKeys(const std::vector<std::pair<int, Qt::SortOrder>> &keys) {
    {
        QScopedValueRollback guard(m_syncing, true);
        m_model->setSort(keys);
    }
    m_header->viewport()->update();
    m_header->setAccessibleDescription(sortDescription());
    syncViewToDataset();
}

void DataGrid::sortBy(const QString &columnName, Qt::SortOrder order) {
    const int c = columnIndex(columnName);
    if (c >= 0)
        setSortKeys({{c, order}});
}

void DataGrid::addSortKey(const QString &columnName, Qt::SortOrder order) {
    const int c = columnIndex(columnName);
    if (c < 0)
        return;
    auto keys = m_model->sort();
    const int pos = m_model->sortPosition(c);
    if (pos >= 0)
        keys[size_t(pos)].second = order;
    else
        keys.emplace_back(c, order);
    setSortKeys(keys);
}

void DataGrid::removeSortKey(const QString &columnName) {
    const int pos = m_model->sortPosition(columnIndex(columnName));
    if (pos < 0)
        return;
    auto keys = m_model->sort();
    keys.erase(keys.begin() + pos);
    setSortKeys(keys);
}

void DataGrid::clearSort() {
    setSortKeys({});
}

void DataGrid::headerClicked(int section, Qt::KeyboardModifiers modifiers) {
    if (section < 0 || section >= columnCount())
        return;
    auto keys = m_model->sort();
    const int pos = m_model->sortPosition(section);
    auto turned = [&] {
        return keys[size_t(pos)].second == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    };
    if (modifiers & Qt::ControlModifier) {
        if (pos < 0)
            return;
        keys.erase(keys.begin() + pos);
    } else if (modifiers & Qt::ShiftModifier) {
        if (pos >= 0)
            keys[size_t(pos)].second = turned();
        else
            keys.emplace_back(section, Qt::AscendingOrder);
    } else if (pos >= 0 && keys.size() == 1) {
        keys = {{section, turned()}};
    } else {
        keys = {{section, Qt::AscendingOrder}};
    }
    setSortKeys(keys);
}

QList<QPair<QString, Qt::SortOrder>> DataGrid::sortOrder() const {
    QList<QPair<QString, Qt::SortOrder>> out;
    for (const auto &k : m_model->sort())
        out.append({columnAt(k.first).name, k.second});
    return out;
}

QString DataGrid::sortDescription() const {
    QStringList parts;
    for (const auto &k : m_model->sort()) {
        const GridColumn &c = columnAt(k.first);
        parts << (c.caption.isEmpty() ? c.field : c.caption) + QLatin1Char(' ') +
                     (k.second == Qt::AscendingOrder ? QStringLiteral("по возрастанию")
                                                     : QStringLiteral("по убыванию"));
    }
    return parts.isEmpty() ? QString() : QStringLiteral("Сортировка: ") + parts.join(QStringLiteral(", "));
}

void DataGrid::setCustomDrawCell(CustomDrawCell hook) {
    m_delegate->customDraw = std::move(hook);
    m_view->viewport()->update();
}

void DataGrid::setDisplayTextHook(DisplayTextHook hook) {
    m_model->setDisplayTextHook(std::move(hook));
}

QMenu *DataGrid::columnChooserMenu() {
    QMenu *menu = findChild<QMenu *>(QStringLiteral("columnChooser"), Qt::FindDirectChildrenOnly);
    if (!menu) {
        menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("columnChooser"));
    }
    menu->clear();
    for (int i = 0; i < columnCount(); ++i) {
        const GridColumn &c = columnAt(i);
        if (!c.inChooser)
            continue;
        QAction *a = menu->addAction(c.caption.isEmpty() ? c.field : c.caption);
        a->setObjectName(c.name);
        a->setCheckable(true);
        a->setChecked(!m_view->isColumnHidden(i));
        const QString name = c.name;
        connect(a, &QAction::toggled, this, [this, name](bool on) { setColumnVisible(name, on); });
    }
    return menu;
}

void DataGrid::headerMenu(const QPoint &pos) {
    QMenu menu;
    const int section = m_header->logicalIndexAt(pos);
    if (m_groupBox->isVisible()) {
        if (section >= 0) {
            const QString field = columnAt(section).field;
            menu.addAction(QStringLiteral("Группировать по этому столбцу"), this, [this, field] { groupBy(field); });
        }
        if (!groupField().isEmpty())
            menu.addAction(QStringLiteral("Разгруппировать"), this, [this] { groupBy(QString()); });
    }
    if (m_chooser) {
        if (!menu.isEmpty())
            menu.addSeparator();
        QMenu *chooser = columnChooserMenu();
        chooser->setTitle(QStringLiteral("Выбор столбцов"));
        for (QAction *a : chooser->actions())
            menu.addAction(a);
    }
    if (!menu.isEmpty())
        menu.exec(m_header->mapToGlobal(pos));
}

// ---- current row -------------------------------------------------------------

int DataGrid::visibleRowCount() const {
    // Before the view has its size, every row of the window counts as
    // visible, so that a short list is not scrolled away from its top.
    const int h = m_view->viewport()->height();
    if (!m_view->isVisible() || h <= 0)
        return m_window->windowSize();
    return std::max(1, h / std::max(1, m_indicator->defaultSectionSize()));
}

void DataGrid::updateWindow(int offset) {
    const int visible = visibleRowCount();
    const int total = m_model->rowCount();
    offset = std::clamp(offset, 0, std::max(0, total - visible));
    // A few rows more than fit, so the last one is painted in part.
    const int size = m_view->isVisible() ? visible + 2 : std::max(visible + 2, 64);
    if (offset != m_window->offset() && m_editor)
        static_cast<detail::GridView *>(m_view)->finishEditing(m_editor);
    {
        QScopedValueRollback guard(m_syncing, true);
        QScopedValueRollback noSubmit(m_model->blockSubmit, true);
        m_window->setWindow(offset, size);
    }
    static_cast<detail::GridView *>(m_view)->setScrollRange(total, visible, m_window->offset());
}

void DataGrid::ensureRowVisible(int gridRow) {
    const int visible = visibleRowCount();
    int offset = m_window->offset();
    // The first row of a group shows with its group row.
    const int top = gridRow > 0 && m_model->isGroupRow(gridRow - 1) ? gridRow - 1 : gridRow;
    if (top < offset)
        offset = top;
    else if (gridRow >= offset + visible)
        offset = gridRow - visible + 1;
    updateWindow(offset);
}

void DataGrid::setViewCurrent(int gridRow, bool reveal) {
    QScopedValueRollback guard(m_syncing, true);
    QScopedValueRollback noSubmit(m_model->blockSubmit, true);
    if (reveal && gridRow >= 0)
        ensureRowVisible(gridRow);
    QItemSelectionModel *sel = m_view->selectionModel();
    const int w = gridRow < 0 ? -1 : m_window->fromSource(gridRow);
    if (w < 0) {
        sel->clear();
        m_indicator->viewport()->update();
        notifyAccessibleCurrent();
        return;
    }
    int col = m_view->currentIndex().isValid() ? m_view->currentIndex().column() : -1;
    if (col < 0 || m_view->isColumnHidden(col)) {
        col = 0;
        while (col < columnCount() - 1 && m_view->isColumnHidden(col))
            ++col;
    }
    const QModelIndex idx = m_window->index(w, col);
    if (!idx.isValid())
        return;
    if (m_view->currentIndex() != idx)
        sel->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else if (!sel->isRowSelected(w, {}))
        sel->select(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_indicator->viewport()->update();
    notifyAccessibleCurrent();
}

int DataGrid::accessibleCurrentRow() const {
    const int row = viewCurrentGridRow();
    if (row >= 0)
        return row;
    return m_ds && m_ds->isActive() ? m_model->rowOf(m_ds->currentRow()) : -1;
}

int DataGrid::accessibleCurrentColumn() const {
    const QModelIndex cur = m_view->currentIndex();
    if (cur.isValid() && !m_view->isColumnHidden(cur.column()))
        return cur.column();
    for (int v = 0; v < m_header->count(); ++v)
        if (!m_view->isColumnHidden(m_header->logicalIndex(v)))
            return m_header->logicalIndex(v);
    return -1;
}

// Tells a screen reader of the current cell by its row in the whole list.
void DataGrid::notifyAccessibleCurrent() {
    const int row = accessibleCurrentRow();
    const int column = accessibleCurrentColumn();
    if (row == m_reportedRow && column == m_reportedColumn)
        return;
    m_reportedRow = row;
    m_reportedColumn = column;
    if (row >= 0 && column >= 0)
        detail::notifyCurrentCell(m_view, row, column, m_view->hasFocus());
}

int DataGrid::viewCurrentGridRow() const {
    const QModelIndex cur = m_view->currentIndex();
    return cur.isValid() ? m_window->toSource(cur.row()) : -1;
}

void DataGrid::syncViewToDataset() {
    syncViewToDataset(true);
}

void DataGrid::syncViewToDataset(bool reveal) {
    if (m_syncing)
        return;
    const int src = (m_ds && m_ds->isActive()) ? m_ds->currentRow() : -1;
    const int row = m_model->rowOf(src);
    if (row < 0) {
        // A group row the user stands on stays current.
        const int cur = viewCurrentGridRow();
        if (!m_model->isGroupRow(cur))
            setViewCurrent(-1, false);
        else
            setViewCurrent(cur, false);
        return;
    }
    setViewCurrent(row, reveal);
}

void DataGrid::viewCurrentChanged(const QModelIndex &current) {
    if (m_syncing || m_structural > 0 || !current.isValid() || !m_ds || !m_ds->isActive())
        return;
    const int src = m_model->sourceRow(m_window->toSource(current.row()));
    if (src < 0 || src == m_ds->currentRow())
        return;
    Dataset *ds = m_ds;
    guarded([ds, src] { ds->setCurrentRow(src); });
}

void DataGrid::goToGridRow(int gridRow) {
    const int n = m_model->rowCount();
    if (n == 0)
        return;
    gridRow = std::clamp(gridRow, 0, n - 1);
    const int src = m_model->sourceRow(gridRow);
    if (src < 0) {
        setViewCurrent(gridRow, true); // a group row: the dataset stays where it is
        return;
    }
    if (m_ds && m_ds->isActive() && src == m_ds->currentRow()) {
        setViewCurrent(gridRow, true);
        return;
    }
    Dataset *ds = m_ds;
    guarded([ds, src] { ds->setCurrentRow(src); });
}

void DataGrid::moveBy(int rows) {
    if (!m_ds || !m_ds->isActive() || m_ds->isEmpty())
        return;
    // Moves in display order (groups and filter included).
    int viewRow = m_model->rowOf(m_ds->currentRow());
    const int n = m_model->rowCount();
    int target = std::clamp(viewRow + rows, 0, n - 1);
    const int step = rows < 0 ? -1 : 1;
    while (target >= 0 && target < n && m_model->sourceRow(target) < 0)
        target += step;
    if (target < 0 || target >= n)
        return;
    Dataset *ds = m_ds;
    const int src = m_model->sourceRow(target);
    guarded([ds, src] { ds->setCurrentRow(src); });
}

// ---- commands ----------------------------------------------------------------

void DataGrid::insertRow() {
    if (m_readOnly || !m_ds)
        return;
    Dataset *ds = m_ds;
    guarded([ds] { ds->insert(); });
}

bool DataGrid::deleteCurrentRow() {
    if (m_readOnly || !m_ds || !m_ds->isActive())
        return false;
    if (dlg::message(this, QStringLiteral("Удалить запись?"), QStringLiteral("Подтверждение"), QMessageBox::Question,
                     QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return false;
    Dataset *ds = m_ds;
    const int before = ds->rowCount();
    guarded([ds] { ds->remove(); });
    return ds->rowCount() < before;
}

void DataGrid::editRow() {
    if (m_readOnly || !m_ds)
        return;
    Dataset *ds = m_ds;
    guarded([ds] { ds->edit(); });
}

void DataGrid::postRow() {
    if (!m_ds || !m_ds->isActive())
        return;
    if (static_cast<detail::GridView *>(m_view)->editorOpen()) {
        // Moving the focus closes the editor, which writes the value typed.
        m_view->setFocus();
    }
    Dataset *ds = m_ds;
    guarded([ds] { ds->post(); });
}

void DataGrid::cancelRow() {
    if (!m_ds || !m_ds->isActive())
        return;
    Dataset *ds = m_ds;
    guarded([ds] { ds->cancel(); });
}

void DataGrid::refresh() {
    if (!m_ds || !m_ds->isActive())
        return;
    Dataset *ds = m_ds;
    guarded([ds] { ds->refresh(); });
}

// ---- events ------------------------------------------------------------------

bool DataGrid::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_view->viewport()) {
        if (event->type() == QEvent::Resize) {
            applyWidths();
            placeChooserButton();
            // The window follows the height; the current row stays in view.
            updateWindow(m_window->offset());
            const int cur = viewCurrentGridRow();
            if (cur >= 0)
                ensureRowVisible(cur);
            syncViewToDataset(false);
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            auto *me = static_cast<QMouseEvent *>(event);
            const QModelIndex idx = m_view->indexAt(me->position().toPoint());
            const int row = idx.isValid() ? m_window->toSource(idx.row()) : -1;
            if (m_model->isGroupRow(row)) {
                const int g = m_model->groupOf(row);
                setGroupExpanded(g, !m_model->isGroupExpanded(g));
                return true;
            }
            if (me->button() == Qt::LeftButton)
                emit doubleClicked();
        } else if (event->type() == QEvent::MouseButtonPress) {
            auto *me = static_cast<QMouseEvent *>(event);
            const QModelIndex idx = m_view->indexAt(me->position().toPoint());
            const int row = idx.isValid() ? m_window->toSource(idx.row()) : -1;
            if (m_model->isGroupRow(row)) {
                const QRect r = m_view->visualRect(idx);
                if (me->position().x() < r.left() + 18) {
                    const int g = m_model->groupOf(row);
                    setGroupExpanded(g, !m_model->isGroupExpanded(g));
                    return true;
                }
            }
        }
    } else if (watched == m_view && event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        const bool editorOpen = static_cast<detail::GridView *>(m_view)->editorOpen();
        const int row = viewCurrentGridRow();
        if (!editorOpen) {
            // Moving through the rows goes through the dataset; the view
            // holds only a window of them.
            const int page = std::max(1, visibleRowCount() - 1);
            const int from = row >= 0 ? row : m_model->rowOf(m_ds ? m_ds->currentRow() : -1);
            int to = 0;
            bool move = true;
            switch (ke->key()) {
            case Qt::Key_Up:
                to = from - 1;
                break;
            case Qt::Key_Down:
                to = from + 1;
                break;
            case Qt::Key_PageUp:
                to = from - page;
                break;
            case Qt::Key_PageDown:
                to = from + page;
                break;
            case Qt::Key_Home:
                to = 0;
                break;
            case Qt::Key_End:
                to = m_model->rowCount() - 1;
                break;
            default:
                move = false;
                break;
            }
            if (move && ke->modifiers() == Qt::NoModifier) {
                goToGridRow(std::max(to, 0));
                return true;
            }
        }
        if (!editorOpen && m_model->isGroupRow(row)) {
            const int g = m_model->groupOf(row);
            switch (ke->key()) {
            case Qt::Key_Left:
            case Qt::Key_Minus:
                setGroupExpanded(g, false);
                return true;
            case Qt::Key_Right:
            case Qt::Key_Plus:
                setGroupExpanded(g, true);
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                setGroupExpanded(g, !m_model->isGroupExpanded(g));
                return true;
            default:
                break;
            }
        }
        if (!editorOpen && !m_readOnly) {
            if (ke->key() == Qt::Key_Insert && ke->modifiers() == Qt::NoModifier) {
                insertRow();
                return true;
            }
            if (ke->key() == Qt::Key_Delete && ke->modifiers() == Qt::ControlModifier) {
                deleteCurrentRow();
                return true;
            }
        }
        if (!editorOpen && m_ds && m_ds->isActive() && m_ds->isEditing()) {
            if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
                postRow();
                return true;
            }
            if (ke->key() == Qt::Key_Escape) {
                cancelRow();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vd::ui
