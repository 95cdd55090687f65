/*
 * Shows the cases of qJobList in a read-only grid and hands the picked one back as a GUID in a
 * public member. The button and a double click lead to the same handler, which takes the dataset's
 * current row, not a row of the grid, so attach() has to bind the two first. The caller reads
 * JobGUID after the dialog ends with OK.
 */
#include "frmjoblist.h"

#include "cases/core/casecore.h"
#include "casesgrids.h"
#include "data/datamodule.h"
#include "data/error.h"
#include "widgets/datagrid.h"
#include "widgets/guard.h"
#include "widgets/placement.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace vd {

TJobListFrm::TJobListFrm(QWidget *parent) : ui::ModalDialog(parent) {
    setObjectName(QStringLiteral("JobListFrm"));
    setWindowTitle(QStringLiteral("Список дел"));
    setAccessibleName(windowTitle());
    setFixedSize(428, 269);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("cxGrid1"));
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    m_grid = new ui::DataGrid(box);
    m_grid->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    m_grid->setAccessibleName(QStringLiteral("Список дел"));
    boxLayout->addWidget(m_grid);
    cases::addColumns(m_grid, cases::jobListGridColumns());
    m_grid->setReadOnly(true);
    m_grid->setGroupByBoxVisible(false);
    m_grid->setColumnChooserEnabled(false);
    m_grid->setNavigatorVisible(false);
    m_grid->setRowIndicator(false);
    layout->addWidget(box, 1);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFixedHeight(38);
    auto *panelLayout = new QHBoxLayout(panel);
    panelLayout->setContentsMargins(6, 6, 6, 7);
    panelLayout->addStretch(1);
    // "ОК" in Cyrillic letters.
    m_ok = new QPushButton(QStringLiteral("ОК"), panel);
    m_ok->setObjectName(QStringLiteral("cxButton1"));
    m_ok->setAccessibleName(m_ok->text());
    m_ok->setFixedSize(75, 25);
    m_ok->setAutoDefault(false);
    panelLayout->addWidget(m_ok);
    layout->addWidget(panel);

    // Both signals pass through guarded(), as cxButton1Click() reports a missing choice by
    // throwing and an exception must not leave a Qt slot.
    connect(m_ok, &QPushButton::clicked, this, [this] { guarded(this, [this] { cxButton1Click(); }); });
    connect(m_grid, &ui::DataGrid::doubleClicked, this,
            [this] { guarded(this, [this] { cxGrid1DBTableView1CellDblClick(); }); });
}

void TJobListFrm::attach(TDM *dm) {
    m_dm = dm;
    m_grid->setDataset(dm ? dm->qJobList : nullptr);
}

void TJobListFrm::cxButton1Click() {
    Dataset *list = m_dm ? m_dm->qJobList : nullptr;
    // Checked before isEmpty(), so an unattached picker gets the same error as a closed list.
    if (!list || !list->isActive())
        throw Error(QStringLiteral("qJobList: Cannot perform this operation on a closed dataset"));
    if (list->isEmpty())
        throw Error(QStringLiteral("Cannot perform this operation on an empty dataset"));
    // Set only after both checks and before done(): a failed pick leaves the earlier value and the
    // dialog open.
    JobGUID = list->text(QStringLiteral("GUID"));
    done(kModalOk);
}

} // namespace vd
