#include "frmpayment.h"

#include "data/datamodule.h"
#include "payments/frmclient.h"
#include "payments/frmlawyer.h"
#include "platform/listfile.h"
#include "widgets/dialogs.h"
#include "widgets/dialogtoolbar.h"
#include "widgets/frmhistory.h"
#include "widgets/guard.h"
#include "widgets/verticalgrid.h"

#include <QAction>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace vd {

namespace {
const QString kClientRow = QStringLiteral("cxDBVerticalGrid1ClientPayment");
const QString kLawyerRow = QStringLiteral("cxDBVerticalGrid1Lawyer");
const QString kTypeRow = QStringLiteral("cxDBVerticalGrid1TypePayment");
const QString kStatusRow = QStringLiteral("cxDBVerticalGrid1DBEditorRow1");

QWidget *sheet(const QString &name, QWidget *content) {
    auto *page = new QWidget;
    page->setObjectName(name);
    auto *lay = new QVBoxLayout(page);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(content);
    return page;
}
} // namespace

TPaymentFrm::TPaymentFrm(QWidget *parent, const QString &settingsFolder)
    : ui::ModalDialog(parent), m_settingsFolder(settingsFolder) {
    setObjectName(QStringLiteral("PaymentFrm"));
    setWindowTitle(QStringLiteral("Платеж"));
    setFixedSize(428, 218);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    m_bar = payments::makeDialogToolbar(this);
    connect(payments::addToolbarButton(m_bar, QStringLiteral("dxBarButton1"), QStringLiteral("Сохранить и закрыть"),
                                       payments::saveIcon()),
            &QAction::triggered, this, [this] { guarded(this, [this] { dxBarButton1Click(); }); });
    connect(payments::addToolbarButton(m_bar, QStringLiteral("dxBarButton2"), QStringLiteral("Отмена")),
            &QAction::triggered, this, [this] { dxBarButton2Click(); });
    connect(payments::addToolbarButton(m_bar, QStringLiteral("historyButton"), QStringLiteral("История изменений")),
            &QAction::triggered, this, [this] {
                guarded(this,
                        [this] { showRecordHistory(this, *requireDataModule(m_dm).qMain, m_grid1->fieldCaptions()); });
            });
    lay->addWidget(m_bar);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("cxPageControl1"));
    m_pages->setTabPosition(QTabWidget::South);
    lay->addWidget(m_pages, 1);

    using ui::EditorKind;
    m_grid1 = new ui::VerticalGrid;
    m_grid1->setObjectName(QStringLiteral("cxDBVerticalGrid1"));
    m_grid1->setAccessibleName(QStringLiteral("Основные данные"));
    m_grid1->setCaptionWidth(208);
    m_grid1->addRow(
        ui::gridRow(QStringLiteral("cxDBVerticalGrid1DatePayment"), "Дата оплаты", "DatePayment", EditorKind::Date));
    m_grid1->addRow(ui::gridRow(kTypeRow, "Тип платежного документа", "TypePayment", EditorKind::DropDown));
    m_grid1->addRow(ui::gridRow(QStringLiteral("cxDBVerticalGrid1SummaPayment"), "Сумма платежа", "SummaPayment",
                                EditorKind::Number));
    m_grid1->addRow(ui::gridRow(kClientRow, "Плательщик", "ClientPayment", EditorKind::ButtonEdit));
    m_grid1->addRow(ui::gridRow(QStringLiteral("cxDBVerticalGrid1SubjectPayment"), "Предмет платежа", "SubjectPayment",
                                EditorKind::Text));
    m_grid1->addRow(ui::gridRow(kLawyerRow, "Юрист", "Lawyer", EditorKind::ButtonEdit));
    m_grid1->addRow(ui::gridRow(kStatusRow, "Статус платежа", "StatusPayment", EditorKind::DropDown));
    connect(m_grid1, &ui::VerticalGrid::buttonClicked, this, [this](const QString &rowName) {
        if (rowName == kClientRow)
            guarded(this, [this] { cxDBVerticalGrid1ClientPaymentEditPropertiesButtonClick(); });
        else if (rowName == kLawyerRow)
            guarded(this, [this] { cxDBVerticalGrid1LawyerEditPropertiesButtonClick(); });
    });
    m_pages->addTab(sheet(QStringLiteral("cxTabSheet1"), m_grid1), QStringLiteral("Основные данные"));

    m_grid2 = new ui::VerticalGrid;
    m_grid2->setObjectName(QStringLiteral("cxDBVerticalGrid2"));
    m_grid2->setAccessibleName(QStringLiteral("Заметки"));
    m_grid2->setCaptionWidth(208);
    ui::VGridRow notes = ui::gridRow(QStringLiteral("cxDBEditorRow8"), "Заметки", "Notes", EditorKind::Memo);
    notes.height = 40;
    m_grid2->addRow(notes);
    m_pages->addTab(sheet(QStringLiteral("cxTabSheet2"), m_grid2), QStringLiteral("Заметки"));

    // The creation fills the lists; a file error is the general error
    // message and the editor is still made (with empty lists).
    guarded(parent, [this] { FormCreate(); });
}

TPaymentFrm::~TPaymentFrm() = default;

void TPaymentFrm::attach(TDM *dm) {
    m_dm = dm;
    m_grid1->setDataset(dm ? dm->qMain : nullptr);
    m_grid2->setDataset(dm ? dm->qMain : nullptr);
}

void TPaymentFrm::FormCreate() {
    loadLists();
}

void TPaymentFrm::loadLists() {
    const QString &folder = m_settingsFolder;
    QStringList types = platform::loadListFile(folder + QStringLiteral("typepaydoc.cfg"));
    QStringList statuses = platform::loadListFile(folder + QStringLiteral("statuspayment.cfg"));
    m_types = std::move(types);
    m_statuses = std::move(statuses);
    m_grid1->setItems(kTypeRow, m_types);
    m_grid1->setItems(kStatusRow, m_statuses);
}

bool TPaymentFrm::commitTyped() {
    const bool main = m_grid1->commitEditor();
    const bool notes = m_grid2->commitEditor();
    return main && notes;
}

void TPaymentFrm::dxBarButton1Click() {
    // A value the grid refuses (it has told the user) keeps the editor open.
    if (!commitTyped())
        return;
    // The payment is stored before the editor closes: when the engine refuses
    // it (a locked file, a full disk) the error reaches the handler's guard
    // and the editor stays open on the values, to save again or cancel.
    if (m_dm && m_dm->qMain->isEditing())
        m_dm->qMain->post();
    done(1);
}

void TPaymentFrm::dxBarButton2Click() {
    done(2);
}

void TPaymentFrm::cxDBVerticalGrid1ClientPaymentEditPropertiesButtonClick() {
    // What has been typed so far goes with the payment the picker stores.
    commitTyped();
    if (m_clientPicker)
        m_clientPicker->exec();
}

void TPaymentFrm::cxDBVerticalGrid1LawyerEditPropertiesButtonClick() {
    commitTyped();
    if (m_lawyerPicker)
        m_lawyerPicker->exec();
}

} // namespace vd
