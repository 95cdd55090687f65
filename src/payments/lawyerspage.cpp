/*
 * Shows the lawyers in a directory grid with a name column and a memo column for notes. The grid
 * is bound through the data module; a null one leaves it without a dataset.
 */
#include "lawyerspage.h"

#include "data/datamodule.h"
#include "payments/directorygrid.h"

namespace vd {

LawyersPage::LawyersPage(QWidget *parent) : QWidget(parent) {
    const QString view = QStringLiteral("cxGridDBTableView2");
    m_grid = payments::makeDirectoryGrid(
        this, view,
        {ui::GridColumn::of(view, QStringLiteral("NameLawyer"), QStringLiteral("Юрист"), 387, ui::ColumnKind::Text),
         ui::GridColumn::of(view, QStringLiteral("Notes"), QStringLiteral("Заметки"), 331, ui::ColumnKind::Memo)});
}

void LawyersPage::attach(TDM *dm) {
    m_grid->setDataset(dm ? dm->qLawyers : nullptr);
}

} // namespace vd
