/*
 * A drop target that turns a dragged column header into a grouping of the grid, and a chip that
 * undoes it. Both act through the grid's groupBy(), and the group field is not stored here:
 * refresh() reads it from the grid, so it has to run again after a change of grouping for the band
 * to match.
 */
#include "groupbybox.h"

#include "gridheader.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QToolButton>

namespace vd::ui::detail {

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
    // An empty field name stands for no grouping, the same value refresh() tests for.
    connect(m_chip, &QToolButton::clicked, grid, [grid] { grid->groupBy(QString()); });
    lay->addWidget(m_chip);
    lay->addWidget(m_hint);
    lay->addStretch();
    // Two text lines and 6 pixels: a font 16 pixels high gives at least 38.
    setMinimumHeight(fontMetrics().height() * 2 + 6);
    refresh();
}

void GroupByBox::refresh() {
    const QString field = m_grid->groupField();
    m_chip->setVisible(!field.isEmpty());
    m_hint->setVisible(field.isEmpty());
    if (!field.isEmpty()) {
        // The field name is shown when no column supplies a caption. The loop does not stop at a
        // match, so among several columns on the same field the last one with a caption names the
        // chip.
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
    // Qt delivers a drop only after the drag was accepted here, so other kinds of data never reach
    // dropEvent().
    if (event->mimeData()->hasFormat(QString::fromLatin1(kColumnMime)))
        event->acceptProposedAction();
}

void GroupByBox::dropEvent(QDropEvent *event) {
    const QString name = QString::fromUtf8(event->mimeData()->data(QString::fromLatin1(kColumnMime)));
    // A name the grid does not know leaves the grouping alone and the drop unaccepted.
    if (const GridColumn *c = m_grid->column(name)) {
        m_grid->groupBy(c->field);
        event->acceptProposedAction();
    }
}

} // namespace vd::ui::detail
