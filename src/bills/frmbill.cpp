#include "frmbill.h"

#include "data/datamodule.h"
#include "platform/listfile.h"
#include "widgets/dialogtoolbar.h"
#include "widgets/guard.h"
#include "widgets/verticalgrid.h"

#include <QAction>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace vd {

const QString TBillFrm::kClientRow = QStringLiteral("BillClient");
const QString TBillFrm::kSubjectRow = QStringLiteral("BillSubject");
const QString TBillFrm::kPeriodRow = QStringLiteral("BillPeriod");
const QString TBillFrm::kDateRow = QStringLiteral("BillDate");
const QString TBillFrm::kBeginRow = QStringLiteral("BillBegin");
const QString TBillFrm::kSumRow = QStringLiteral("BillSumma");
const QString TBillFrm::kCurrencyRow = QStringLiteral("BillCurrency");
const QString TBillFrm::kStatusRow = QStringLiteral("BillStatus");
const QString TBillFrm::kPaymentStatusRow = QStringLiteral("BillStatusPayment");
const QString TBillFrm::kNotesRow = QStringLiteral("BillNotes");

namespace {

QWidget *sheet(const QString &name, QWidget *content) {
    auto *page = new QWidget;
    page->setObjectName(name);
    auto *lay = new QVBoxLayout(page);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(content);
    return page;
}

} // namespace

TBillFrm::TBillFrm(QWidget *parent, const QString &settingsFolder)
    : ui::ModalDialog(parent), m_settingsFolder(settingsFolder) {
    setObjectName(QStringLiteral("BillFrm"));
    setWindowTitle(QStringLiteral("Счёт"));
    setFixedSize(428, 265);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    m_bar = payments::makeDialogToolbar(this);
    connect(payments::addToolbarButton(m_bar, QStringLiteral("SaveButton"), QStringLiteral("Сохранить и закрыть"),
                                       payments::saveIcon()),
            &QAction::triggered, this, [this] { guarded(this, [this] { saveAndClose(); }); });
    connect(payments::addToolbarButton(m_bar, QStringLiteral("CancelButton"), QStringLiteral("Отмена")),
            &QAction::triggered, this, [this] { cancelEdit(); });
    lay->addWidget(m_bar);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("BillPages"));
    m_pages->setTabPosition(QTabWidget::South);
    lay->addWidget(m_pages, 1);

    using ui::EditorKind;
    m_grid1 = new ui::VerticalGrid;
    m_grid1->setObjectName(QStringLiteral("BillMainGrid"));
    m_grid1->setAccessibleName(QStringLiteral("Основные данные"));
    m_grid1->setCaptionWidth(180);
    m_grid1->addRow(ui::gridRow(kClientRow, "Клиент", "Client", EditorKind::DropDown));
    m_grid1->addRow(ui::gridRow(kSubjectRow, "Предмет счёта", "BillSubject", EditorKind::Text));
    m_grid1->addRow(ui::gridRow(kPeriodRow, "Период", "BillPeriod", EditorKind::Text));
    m_grid1->addRow(ui::gridRow(kDateRow, "Дата счёта", "BillDate", EditorKind::Date));
    m_grid1->addRow(ui::gridRow(kBeginRow, "Дата начала", "BillBegin", EditorKind::Date));
    m_grid1->addRow(ui::gridRow(kSumRow, "Сумма", "BillSumma", EditorKind::Number));
    m_grid1->addRow(ui::gridRow(kCurrencyRow, "Валюта", "BillCurrency", EditorKind::DropDown));
    m_grid1->addRow(ui::gridRow(kStatusRow, "Статус счёта", "BillStatus", EditorKind::DropDown));
    m_grid1->addRow(ui::gridRow(kPaymentStatusRow, "Статус оплаты", "BillStatusPayment", EditorKind::DropDown));
    m_grid1->setItems(kCurrencyRow, {QStringLiteral("RUB"), QStringLiteral("USD"), QStringLiteral("EUR")});
    m_pages->addTab(sheet(QStringLiteral("BillMainSheet"), m_grid1), QStringLiteral("Основные данные"));

    m_grid2 = new ui::VerticalGrid;
    m_grid2->setObjectName(QStringLiteral("BillNotesGrid"));
    m_grid2->setAccessibleName(QStringLiteral("Заметки"));
    m_grid2->setCaptionWidth(180);
    ui::VGridRow notes = ui::gridRow(kNotesRow, "Заметки", "Notes", EditorKind::Memo);
    notes.height = 60;
    m_grid2->addRow(notes);
    m_pages->addTab(sheet(QStringLiteral("BillNotesSheet"), m_grid2), QStringLiteral("Заметки"));

    // A list file that cannot be read is reported; the editor is still made.
    guarded(parent, [this] { loadLists(); });
}

TBillFrm::~TBillFrm() = default;

void TBillFrm::attach(TDM *dm) {
    m_dm = dm;
    m_grid1->setDataset(dm ? dm->qBill : nullptr);
    m_grid2->setDataset(dm ? dm->qBill : nullptr);
}

void TBillFrm::loadLists() {
    QStringList bill = platform::loadListFile(m_settingsFolder + QStringLiteral("statusbill.cfg"));
    QStringList payment = platform::loadListFile(m_settingsFolder + QStringLiteral("statuspayment.cfg"));
    m_billStatuses = std::move(bill);
    m_paymentStatuses = std::move(payment);
    m_grid1->setItems(kStatusRow, m_billStatuses);
    m_grid1->setItems(kPaymentStatusRow, m_paymentStatuses);
}

void TBillFrm::loadClients() {
    QStringList names;
    if (m_dm && m_dm->Con().isOpen()) {
        Dataset &clients = *m_dm->qClientsOnly;
        clients.close();
        clients.open();
        const int f = clients.fieldIndexOrThrow(QStringLiteral("NameClient"));
        for (int r = 0; r < clients.rowCount(); ++r) {
            const QString name = clients.valueAt(r, f).toString();
            if (!name.isEmpty() && !names.contains(name))
                names << name;
        }
    }
    m_clients = std::move(names);
    m_grid1->setItems(kClientRow, m_clients);
}

void TBillFrm::prepare() {
    // The client list follows the clients table at every show; a failure is
    // reported and the editor opens with the names it had.
    guarded(this, [this] { loadClients(); });
    m_grid1->refresh();
    m_grid2->refresh();
}

bool TBillFrm::commitTyped() {
    const bool main = m_grid1->commitEditor();
    const bool notes = m_grid2->commitEditor();
    return main && notes;
}

void TBillFrm::saveAndClose() {
    if (!commitTyped())
        return;
    // Stored before the editor closes, so a refusal keeps it open on the
    // values, to save again or cancel.
    if (m_dm && m_dm->qBill->isEditing())
        m_dm->qBill->post();
    done(1);
}

void TBillFrm::cancelEdit() {
    done(2);
}

} // namespace vd
