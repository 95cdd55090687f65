/*
 * Edits one payment on two tab pages whose grids are bound to the same record. The drop-down
 * choices come from two list files, while payer and lawyer are filled by separate picker windows.
 * A picker stores the payment itself, so typed values are committed before it opens. What is still
 * pending when the window closes is settled by the code that opened it.
 */
#include "frmpayment.h"

#include "data/datamodule.h"
#include "payments/frmclient.h"
#include "payments/frmlawyer.h"
#include "platform/listfile.h"
#include "widgets/dialogs.h"
#include "widgets/guard.h"
#include "widgets/verticalgrid.h"

#include <QAction>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vd {

namespace {
// These names tie a row to its behaviour: the same constant creates the row and later identifies
// it to the button handler or to setItems(). A row renamed in one place only would lose its picker
// or its list.
const QString kClientRow = QStringLiteral("cxDBVerticalGrid1ClientPayment");
const QString kLawyerRow = QStringLiteral("cxDBVerticalGrid1Lawyer");
const QString kTypeRow = QStringLiteral("cxDBVerticalGrid1TypePayment");
const QString kStatusRow = QStringLiteral("cxDBVerticalGrid1DBEditorRow1");
} // namespace

TPaymentFrm::TPaymentFrm(QWidget *parent, const QString &settingsFolder)
    : ui::EditorDialog(parent, ui::ToolbarLook::Plain), m_settingsFolder(settingsFolder) {
    setObjectName(QStringLiteral("PaymentFrm"));
    setWindowTitle(QStringLiteral("Платеж"));
    setFixedSize(428, 218);

    addButton(
        QStringLiteral("dxBarButton1"), QStringLiteral("Сохранить и закрыть"), [this] { dxBarButton1Click(); },
        ui::saveIcon());
    addButton(QStringLiteral("dxBarButton2"), QStringLiteral("Отмена"), [this] { dxBarButton2Click(); });

    QTabWidget *tabs = addPages(QStringLiteral("cxPageControl1"));
    tabs->setTabPosition(QTabWidget::South);
    column()->addWidget(tabs, 1);

    using ui::EditorKind;
    m_grid1 = addGrid(QStringLiteral("cxDBVerticalGrid1"), QStringLiteral("Основные данные"), 208);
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
    // The grid has one signal for all its buttons, so the row name selects the picker. Errors are
    // handled inside the slot because Qt does not support exceptions passing through signal
    // delivery.
    connect(m_grid1, &ui::VerticalGrid::buttonClicked, this, [this](const QString &rowName) {
        if (rowName == kClientRow)
            guarded(this, [this] { cxDBVerticalGrid1ClientPaymentEditPropertiesButtonClick(); });
        else if (rowName == kLawyerRow)
            guarded(this, [this] { cxDBVerticalGrid1LawyerEditPropertiesButtonClick(); });
    });
    addGridPage(QStringLiteral("cxTabSheet1"), m_grid1, QStringLiteral("Основные данные"));

    m_grid2 = addGrid(QStringLiteral("cxDBVerticalGrid2"), QStringLiteral("Заметки"), 208);
    ui::VGridRow notes = ui::gridRow(QStringLiteral("cxDBEditorRow8"), "Заметки", "Notes", EditorKind::Memo);
    notes.height = 40;
    m_grid2->addRow(notes);
    addGridPage(QStringLiteral("cxTabSheet2"), m_grid2, QStringLiteral("Заметки"));
    addHistoryButton({m_grid1});

    // The creation fills the lists; a file error is the general error
    // message and the editor is still made (with empty lists).
    guarded(parent, [this] { FormCreate(); });
}

void TPaymentFrm::attach(TDM *dm) {
    m_dm = dm;
    m_grid1->setDataset(dm ? dm->qMain : nullptr);
    m_grid2->setDataset(dm ? dm->qMain : nullptr);
}

void TPaymentFrm::FormCreate() {
    // The lists are assigned to rows by name, so this must run after the constructor has built
    // m_grid1.
    loadLists();
}

void TPaymentFrm::loadLists() {
    const QString &folder = m_settingsFolder;
    // The folder is joined to the file name as it stands and so must end with a separator: "conf/"
    // gives "conf/typepaydoc.cfg", but "conf" would give "conftypepaydoc.cfg".
    QStringList types = platform::loadListFile(folder + QStringLiteral("typepaydoc.cfg"));
    QStringList statuses = platform::loadListFile(folder + QStringLiteral("statuspayment.cfg"));
    // Both files are read before either member changes. If the second read throws, the previous
    // types and statuses stay in place together instead of one new list beside one old.
    m_types = std::move(types);
    m_statuses = std::move(statuses);
    m_grid1->setItems(kTypeRow, m_types);
    m_grid1->setItems(kStatusRow, m_statuses);
}

Dataset *TPaymentFrm::editedRecord() const {
    // Names the payments dataset as the record this window edits; it is null until attach() has
    // been given a data module.
    return m_dm ? m_dm->qMain : nullptr;
}

void TPaymentFrm::dxBarButton1Click() {
    // A row stored here is back in browse state, so the closing rule applied after the editor
    // returns leaves it alone.
    storeAndClose();
}

void TPaymentFrm::dxBarButton2Click() {
    // This undoes only what is still pending. If a client was picked first, pickName() has already
    // posted the row, and that name and the values committed with it remain after a cancel.
    done(2);
}

void TPaymentFrm::cxDBVerticalGrid1ClientPaymentEditPropertiesButtonClick() {
    // What has been typed so far goes with the payment the picker stores.
    commitTyped();
    // The picker is optional; without one the button only commits the typed values.
    if (m_clientPicker)
        m_clientPicker->exec();
}

void TPaymentFrm::cxDBVerticalGrid1LawyerEditPropertiesButtonClick() {
    // The commit has to come before the picker opens: pickName() posts the whole row, and a sum
    // still being typed would miss that post.
    commitTyped();
    if (m_lawyerPicker)
        m_lawyerPicker->exec();
}

} // namespace vd
