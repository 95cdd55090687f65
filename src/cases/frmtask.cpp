#include "frmtask.h"

#include "cases/core/casecore.h"
#include "cases/core/taskcore.h"
#include "casesicons.h"
#include "data/dataset.h"
#include "editorframe.h"
#include "widgets/dbmemo.h"
#include "widgets/dialogs.h"
#include "widgets/guard.h"
#include "widgets/placement.h"
#include "widgets/verticalgrid.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

namespace vd {

TTaskFrm::TTaskFrm(QWidget *parent) : ui::ModalDialog(parent) {
    setObjectName(QStringLiteral("TaskFrm"));
    setWindowTitle(QStringLiteral("Задача"));
    setAccessibleName(windowTitle());
    setSizeGripEnabled(true);

    const cases::EditorFrame frame = cases::makeEditorFrame(this);
    QVBoxLayout *layout = frame.layout;
    m_toolbar = frame.toolbar;
    QAction *save = m_toolbar->addAction(cases::casesIcon(cases::kIconSave), QStringLiteral("Закрыть и сохранить"));
    save->setObjectName(QStringLiteral("dxBarButton1"));
    QAction *cancel = m_toolbar->addAction(QStringLiteral("Отмена"));
    cancel->setObjectName(QStringLiteral("dxBarButton2"));
    for (QAction *a : {save, cancel}) {
        a->setToolTip(a->text());
        a->setStatusTip(a->text());
    }
    layout->addWidget(m_toolbar);

    m_grid = new ui::VerticalGrid(this);
    m_grid->setObjectName(QStringLiteral("cxDBVerticalGrid1"));
    m_grid->setAccessibleName(windowTitle());
    m_grid->setCaptionWidth(175);
    m_grid->setFixedHeight(92);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->addRow(ui::gridRow("cxDBVerticalGrid1TaskDate", "Дата", "TaskDate", ui::EditorKind::Date));
    m_grid->addRow(ui::gridRow("cxDBVerticalGrid1TaskTime", "Время", "TaskTime", ui::EditorKind::Time));
    m_grid->addRow(ui::gridRow("cxDBVerticalGrid1TaskType", "Задача", "TaskType", ui::EditorKind::Text));
    ui::VGridRow mark =
        ui::gridRow("cxDBVerticalGrid1TaskComplite", "Выполнено/невыполнено", "TaskComplite", ui::EditorKind::DropDown);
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

    resize(441, 268);

    connect(save, &QAction::triggered, this, [this] { guarded(this, [this] { dxBarButton1Click(); }); });
    connect(cancel, &QAction::triggered, this, [this] { dxBarButton2Click(); });
}

TTaskFrm::~TTaskFrm() = default;

void TTaskFrm::bindTo(Dataset *dataset) {
    m_grid->setDataset(dataset);
    m_memo->bind(dataset, QStringLiteral("TaskResult"));
}

Dataset *TTaskFrm::boundDataset() const {
    return m_memo->dataset();
}

void TTaskFrm::dxBarButton1Click() {
    if (!m_grid->commitEditor())
        return; // a refused date or time keeps the editor open
    m_memo->commit();
    // Stored before the editor closes, so that a refused post keeps it open
    // on the values (the handler's guard shows the engine's message).
    if (Dataset *tasks = boundDataset(); tasks && tasks->isEditing())
        tasks->post();
    done(kModalOk);
}

void TTaskFrm::dxBarButton2Click() {
    reject();
}

void TTaskFrm::prepare() {
    m_memo->load();
}

void TTaskFrm::place() {
    ui::centreOnDesktop(this);
}

} // namespace vd
