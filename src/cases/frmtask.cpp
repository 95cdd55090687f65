/*
 * Lets the user edit one task: date, time, type and done mark in a short grid, and the result in a
 * memo below it. bindTo() gives both editors the same dataset, which the caller supplies, so
 * nothing here depends on where the task comes from. prepare() loads the memo's text, and the two
 * buttons either store and close or reject.
 */
#include "frmtask.h"

#include "cases/core/casecore.h"
#include "cases/core/taskcore.h"
#include "casesicons.h"
#include "data/dataset.h"
#include "widgets/dbmemo.h"
#include "widgets/dialogs.h"
#include "widgets/guard.h"
#include "widgets/placement.h"
#include "widgets/verticalgrid.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vd {

TTaskFrm::TTaskFrm(QWidget *parent) : ui::EditorDialog(parent, ui::ToolbarLook::Main) {
    setObjectName(QStringLiteral("TaskFrm"));
    setWindowTitle(QStringLiteral("Задача"));
    setAccessibleName(windowTitle());
    setSizeGripEnabled(true);

    QVBoxLayout *layout = column();
    addButton(
        QStringLiteral("dxBarButton1"), QStringLiteral("Закрыть и сохранить"), [this] { dxBarButton1Click(); },
        cases::casesIcon(cases::kIconSave));
    addButton(QStringLiteral("dxBarButton2"), QStringLiteral("Отмена"), [this] { dxBarButton2Click(); });

    m_grid = addGrid(QStringLiteral("cxDBVerticalGrid1"), windowTitle(), 175);
    m_grid->setFixedHeight(92);
    // The four rows share the fixed 92 pixels, 23 each at most; with no scroll bar, a further row
    // needs more height to be seen.
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->addRow(ui::gridRow("cxDBVerticalGrid1TaskDate", "Дата", "TaskDate", ui::EditorKind::Date));
    m_grid->addRow(ui::gridRow("cxDBVerticalGrid1TaskTime", "Время", "TaskTime", ui::EditorKind::Time));
    m_grid->addRow(ui::gridRow("cxDBVerticalGrid1TaskType", "Задача", "TaskType", ui::EditorKind::Text));
    ui::VGridRow mark =
        ui::gridRow("cxDBVerticalGrid1TaskComplite", "Выполнено/невыполнено", "TaskComplite", ui::EditorKind::DropDown);
    // The texts come from the cases functions and not from literals, so the mark keeps one
    // spelling wherever those functions are used.
    mark.items = QStringList{cases::taskNotDone(), cases::taskDone()};
    m_grid->addRow(mark);
    layout->addWidget(m_grid);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFixedHeight(35);
    auto *panelLayout = new QHBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    m_caption = new QLabel(QStringLiteral(" Результат"), panel);
    m_caption->setObjectName(QStringLiteral("Panel1Caption"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(13);
    f.setBold(true);
    m_caption->setFont(f);
    m_caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    panelLayout->addWidget(m_caption);
    layout->addWidget(panel);

    m_memo = new ui::DbMemo(this);
    m_memo->setObjectName(QStringLiteral("cxDBMemo1"));
    m_memo->setAccessibleName(QStringLiteral("Результат"));
    m_caption->setBuddy(m_memo);
    layout->addWidget(m_memo, 1);
    addMemo(m_memo);

    resize(441, 268);
}

void TTaskFrm::bindTo(Dataset *dataset) {
    // Grid and memo must be rebound together, since boundDataset() reports the memo's dataset
    // alone.
    m_grid->setDataset(dataset);
    m_memo->bind(dataset, QStringLiteral("TaskResult"));
}

Dataset *TTaskFrm::boundDataset() const {
    return m_memo->dataset();
}

void TTaskFrm::dxBarButton1Click() {
    storeAndClose();
}

void TTaskFrm::dxBarButton2Click() {
    reject();
}

void TTaskFrm::prepare() {
    // Only the memo is loaded by an explicit call; the grid needs none here after setDataset().
    m_memo->load();
}

void TTaskFrm::place() {
    ui::centreOnDesktop(this);
}

} // namespace vd
