/*
 * Sets up a page whose single grid lists clients with their notes, dates and a check mark. The
 * constructor builds the columns without data; attach() later supplies the dataset.
 */
#include "clientspage.h"

#include "data/datamodule.h"
#include "payments/directorygrid.h"

namespace vd {

ClientsPage::ClientsPage(QWidget *parent) : QWidget(parent) {
    // The same view name goes to the grid and to each of its columns, so they must stay equal.
    const QString view = QStringLiteral("cxGridDBTableView1");
    m_grid = payments::makeDirectoryGrid(
        this, view,
        {ui::GridColumn::of(view, QStringLiteral("NameClient"), QStringLiteral("Клиент"), 198, ui::ColumnKind::Text),
         ui::GridColumn::of(view, QStringLiteral("Notes"), QStringLiteral("Заметки"), 296, ui::ColumnKind::Text),
         ui::GridColumn::of(view, QStringLiteral("DateConsult"), QStringLiteral("Дата начала"), 95,
                            ui::ColumnKind::Date),
         ui::GridColumn::of(view, QStringLiteral("DateStop"), QStringLiteral("Дата окончания"), 129,
                            ui::ColumnKind::Date),
         ui::GridColumn::of(view, QStringLiteral("IsClient"), QStringLiteral("Клиент"), 46, ui::ColumnKind::Check)});
}

void ClientsPage::attach(TDM *dm) {
    // A null module clears the grid's dataset.
    m_grid->setDataset(dm ? dm->qClients : nullptr);
}

} // namespace vd
