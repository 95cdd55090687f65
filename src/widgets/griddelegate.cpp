/*
 * Paints the grid's cells and supplies their in-place editors. Painting tries a group row first,
 * then the custom hook, then an image column, and otherwise leaves the cell to Qt. Editing runs
 * through createEditor, setEditorData and setModelData, tied together by the "vdDirty" property on
 * the editor: change signals set it, loading clears it, and saving writes only when it is set. The
 * later methods recognise an editor by its widget class, so a new class made in createEditor needs
 * its own branch in both loading and saving.
 */
#include "griddelegate.h"

#include "data/displayformat.h"
#include "gridmodel.h"

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimeEdit>

namespace vd::ui::detail {

GridDelegate::GridDelegate(DataGrid *grid, GridModel *model)
    : QStyledItemDelegate(grid), m_grid(grid), m_model(model) {}

void GridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    // Works on a copy because option is const and the branches below strip its text and icon.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *w = option.widget;
    QStyle *style = w ? w->style() : QApplication::style();
    // The style draws only the background and selection here, since the text was cleared; arrow
    // and caption are painted by hand. Cells of a group row with no text therefore stay plain.
    if (index.data(GroupRowRole).toBool()) {
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
        {
            const QString text = index.data(Qt::DisplayRole).toString();
            if (!text.isEmpty()) {
                QStyleOption arrow;
                // The arrow takes 12 pixels starting 2 from the left edge, so it ends before the
                // caption, which starts at 18.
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
    // The hook gets colours already resolved: highlight colours for a selected cell, the cell's
    // own brush if it has one, else the palette's base. Returning true means the cell is finished;
    // false lets the normal painting below follow.
    if (customDraw) {
        QStyleOptionViewItem hookOpt = opt;
        if (opt.state & QStyle::State_Selected) {
            const QPalette::ColorGroup cg = (opt.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
            hookOpt.backgroundBrush = opt.palette.brush(cg, QPalette::Highlight);
            hookOpt.palette.setBrush(QPalette::Text, opt.palette.brush(cg, QPalette::HighlightedText));
        } else if (hookOpt.backgroundBrush.style() == Qt::NoBrush) {
            hookOpt.backgroundBrush = opt.palette.base();
        }
        // Saved and restored around the hook so that its pen, font or clipping changes do not leak
        // into later painting, even when it declines the cell.
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(hookOpt.palette.color(QPalette::Text));
        painter->setBrush(hookOpt.backgroundBrush);
        const bool done = customDraw(painter, hookOpt, index, col);
        painter->restore();
        if (done)
            return;
    }
    // The icon is removed from the style's drawing so that it is not also painted in the usual
    // place, and is then centred by hand. Its side is at most 16 and leaves 2 pixels of height: a
    // 20-pixel row gives 16, a 12-pixel row gives 10.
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
    // Passes the untouched option, as the base class fills in its own copy.
    QStyledItemDelegate::paint(painter, option, index);
}

QWidget *GridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const {
    const ColumnKind kind = m_model->kindOf(index.column());
    QWidget *editor = nullptr;
    switch (kind) {
    case ColumnKind::Memo: {
        auto *e = new QPlainTextEdit(parent);
        // Tab moves to the next widget instead of typing a tab character into the memo.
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
    // A null editor means no in-place editing for these kinds.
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
        // Limits typing to the field's width; a width of 0 or less, or an unbound column, sets no
        // limit.
        if (f >= 0 && ds && ds->field(f).width > 0)
            e->setMaxLength(ds->field(f).width);
        // textEdited fires for the user's typing only, not for setText.
        connect(e, &QLineEdit::textEdited, e, [e] { e->setProperty("vdDirty", true); });
        editor = e;
        break;
    }
    }
    editor->setAccessibleName(m_model->columns()[size_t(index.column())].caption);
    // Reached only when an editor was made; the kinds that return null leave the grid's pointer as
    // it was.
    m_grid->m_editor = editor;
    return editor;
}

void GridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const {
    const QVariant v = index.data(Qt::EditRole);
    // Filling the editor must not count as a change by the user, so its signals are blocked here
    // and the flag is cleared at the end.
    const QSignalBlocker block(editor);
    if (auto *e = qobject_cast<QPlainTextEdit *>(editor)) {
        e->setPlainText(v.toString());
    } else if (auto *e = qobject_cast<QDateEdit *>(editor)) {
        // Today is just a starting point for an empty field. Left untouched it is not written, so
        // the field stays empty; the same goes for 00:00 below.
        e->setDate(v.toDate().isValid() ? v.toDate() : QDate::currentDate());
    } else if (auto *e = qobject_cast<QTimeEdit *>(editor)) {
        e->setTime(v.toTime().isValid() ? v.toTime() : QTime(0, 0));
    } else if (auto *e = qobject_cast<QLineEdit *>(editor)) {
        // Real numbers are shown with a decimal comma, two decimals and no group separators, so
        // 1234.5 becomes "1234,50" and the text holds no spaces to edit around.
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
    // Cleared before writing, so a second commit from the same editor without new changes writes
    // nothing.
    editor->setProperty("vdDirty", false);
    // Dates and times go over as typed values, but a line edit hands over its text, for number
    // columns too.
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
        // A memo gets room for at least four lines plus 8 pixels: with a 16-pixel font, a 20-pixel
        // row opens a 72-pixel editor.
        r.setHeight(std::max(r.height(), option.fontMetrics.height() * 4 + 8));
        // Moves an editor that would run off the bottom upwards, but never above the top. In a
        // 300-pixel viewport, a 72-pixel editor at 260 has its bottom at 331, which moves to 299,
        // so its top becomes 228. In a 50-pixel viewport its top is 0.
        if (QWidget *vp = editor->parentWidget(); vp && r.bottom() > vp->height())
            r.moveBottom(std::max(r.height() - 1, vp->height() - 1));
        editor->setGeometry(r);
        return;
    }
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
}

} // namespace vd::ui::detail
