/*
 * Edits the status and the person of qPerson's current record through two editable combo boxes.
 * loadRecord() turns the stored ref_cliens GUID into a row of qClients and selects it;
 * commitClient() goes the other way and stores the GUID of the chosen row. The drop-down list is a
 * model over qClients whose row numbers are used as dataset row numbers, so it must not be sorted
 * or filtered on the way. A typed name only serves to find a row, while a typed status is stored
 * as it stands.
 */
#include "frmperson.h"

#include "cases/core/casecore.h"
#include "casesicons.h"
#include "data/datamodule.h"
#include "widgets/datasetmodel.h"
#include "widgets/guard.h"
#include "widgets/placement.h"

#include <QAction>
#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

namespace vd {

namespace {

// The person list as the drop-down shows it: one column headed "Клиент".
class ClientListModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Only this one heading is replaced, for display and for accessibility; other columns, roles
    // and the vertical header pass through. The comparison ignores case, so the field name may
    // come in any letter case.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        const QVariant h = QIdentityProxyModel::headerData(section, orientation, role);
        if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) &&
            h.toString().compare(QLatin1String("NameClient"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("Клиент");
        return h;
    }
};

} // namespace

TPersonFrm::TPersonFrm(QWidget *parent) : ui::EditorDialog(parent, ui::ToolbarLook::Main) {
    setObjectName(QStringLiteral("PersonFrm"));
    setWindowTitle(QStringLiteral("Выбор лица"));
    setAccessibleName(windowTitle());

    QVBoxLayout *layout = column();
    m_save = addButton(
        QStringLiteral("dxBarButton1"), QStringLiteral("Закрыть и сохранить"), [this] { dxBarButton1Click(); },
        cases::casesIcon(cases::kIconSave));

    auto *form = new QWidget(this);
    auto *grid = new QGridLayout(form);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(8);
    auto *statusLabel = new QLabel(QStringLiteral("Тип стороны"), form);
    statusLabel->setObjectName(QStringLiteral("cxLabel1"));
    m_status = new QComboBox(form);
    m_status->setObjectName(QStringLiteral("cxDBComboBox1"));
    m_status->setAccessibleName(statusLabel->text());
    m_status->setEditable(true);
    m_status->setInsertPolicy(QComboBox::NoInsert);
    m_status->addItems({cases::statusPlaintiff(), cases::statusRespondent(), cases::statusThirdParty()});
    // Typed text is kept exactly, letter case included.
    m_status->setCompleter(nullptr);
    statusLabel->setBuddy(m_status);

    auto *clientLabel = new QLabel(QStringLiteral("Сторона"), form);
    clientLabel->setObjectName(QStringLiteral("cxLabel2"));
    m_client = new QComboBox(form);
    m_client->setObjectName(QStringLiteral("cxDBLookupComboBox1"));
    m_client->setAccessibleName(clientLabel->text());
    m_client->setEditable(true);
    m_client->setInsertPolicy(QComboBox::NoInsert);
    clientLabel->setBuddy(m_client);

    m_clients = new ui::DatasetModel(this);
    m_clients->setEditable(false);
    auto *listModel = new ClientListModel(this);
    listModel->setSourceModel(m_clients);
    auto *view = new QTableView(m_client);
    view->setObjectName(QStringLiteral("ClientList"));
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->horizontalHeader()->setStretchLastSection(true);
    view->setShowGrid(false);
    m_client->setModel(listModel);
    m_client->setView(view);

    // Matches anywhere in the name, ignoring case: typing "van" offers "Ivanov". The completer
    // works on the same model as the list, and its column is set in loadRecord().
    auto *completer = new QCompleter(listModel, m_client);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    m_client->setCompleter(completer);

    grid->addWidget(statusLabel, 0, 0);
    grid->addWidget(m_status, 0, 1);
    grid->addWidget(clientLabel, 1, 0);
    grid->addWidget(m_client, 1, 1);
    grid->setColumnStretch(1, 1);
    layout->addWidget(form, 1);

    setFixedSize(437, 129);

    // Leaving the person editor with a text no person has brings back the
    // chosen one.
    connect(m_client->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        // Empty text finds no row either, so clearing the box brings the chosen name back. Without
        // a chosen row the typed text stays until commitClient() deals with it.
        if (clientRowOfText(m_client->currentText()) < 0 && m_client->currentIndex() >= 0)
            m_client->setEditText(m_client->itemText(m_client->currentIndex()));
    });
}

void TPersonFrm::attach(TDM *dm) {
    m_dm = dm;
    m_clients->setDataset(dm ? dm->qClients : nullptr);
}

int TPersonFrm::nameColumn() const {
    Dataset *clients = m_dm ? m_dm->qClients : nullptr;
    return clients ? clients->fieldIndex(QStringLiteral("NameClient")) : -1;
}

// An exact match wins over one that differs only in case, wherever it stands. With "ivanov" in row
// 2 and "Ivanov" in row 5, "Ivanov" gives 5 and "IVANOV" gives 2, the first such row. Empty text,
// a missing field or no data module gives -1.
int TPersonFrm::clientRowOfText(const QString &text) const {
    Dataset *clients = m_dm ? m_dm->qClients : nullptr;
    const int f = nameColumn();
    if (!clients || f < 0 || text.isEmpty())
        return -1;
    int folded = -1;
    for (int r = 0; r < clients->rowCount(); ++r) {
        const QString name = clients->valueAt(r, f).toString();
        if (name == text)
            return r;
        if (folded < 0 && name.compare(text, Qt::CaseInsensitive) == 0)
            folded = r;
    }
    return folded;
}

void TPersonFrm::loadRecord() {
    const int f = nameColumn();
    QAbstractItemModel *listModel = m_client->model();
    // The column is set before a row is selected, since the combo box takes its text from the
    // model column. The list would show the other fields of qClients too if they were not hidden
    // here.
    if (f >= 0) {
        m_client->setModelColumn(f);
        m_client->completer()->setCompletionColumn(f);
        if (auto *view = qobject_cast<QTableView *>(m_client->view())) {
            for (int c = 0; c < listModel->columnCount(); ++c)
                view->setColumnHidden(c, c != f);
        }
    }
    Dataset *persons = m_dm ? m_dm->qPerson : nullptr;
    Dataset *clients = m_dm ? m_dm->qClients : nullptr;
    const bool haveRecord = persons && persons->isActive() && persons->currentRow() >= 0;
    m_status->setEditText(haveRecord ? persons->text(QStringLiteral("status")) : QString());
    int row = -1;
    if (haveRecord && clients && clients->isActive()) {
        const QVariant guid = persons->value(QStringLiteral("ref_cliens"));
        const int g = clients->fieldIndex(QStringLiteral("GUID"));
        // Stops at the first match. A null reference or a missing GUID field leaves row at -1, so
        // a party without a person shows an empty box.
        for (int r = 0; r < clients->rowCount() && row < 0 && !guid.isNull() && g >= 0; ++r)
            if (clients->valueAt(r, g) == guid)
                row = r;
    }
    m_client->setCurrentIndex(row);
    if (row < 0)
        m_client->setEditText(QString());
}

void TPersonFrm::commitClient() {
    Dataset *persons = m_dm ? m_dm->qPerson : nullptr;
    Dataset *clients = m_dm ? m_dm->qClients : nullptr;
    if (!persons || !clients)
        return;
    // The row chosen in the list is the person, also when another person
    // has the same name; the name is looked up only for typed text.
    const QString typed = m_client->currentText();
    // With two persons of one name in rows 3 and 7 and row 7 chosen, the text equals itemText(7)
    // and 7 is kept; a lookup by name would give 3.
    int row = m_client->currentIndex();
    if (row < 0 || m_client->itemText(row) != typed)
        row = clientRowOfText(typed);
    if (row < 0) {
        // Not a listed person: the choice stays as it was.
        row = m_client->currentIndex();
        m_client->setEditText(row >= 0 ? m_client->itemText(row) : QString());
    } else {
        m_client->setCurrentIndex(row);
    }
    // Nothing found and nothing chosen before: ref_cliens keeps its value and edit() is not called
    // here.
    if (row < 0)
        return;
    const QVariant guid = clients->valueAt(row, clients->fieldIndexOrThrow(QStringLiteral("GUID")));
    if (!persons->isEditing())
        persons->edit();
    if (persons->value(QStringLiteral("ref_cliens")) != guid)
        persons->setValue(QStringLiteral("ref_cliens"), guid);
}

void TPersonFrm::commitStatus() {
    Dataset *persons = m_dm ? m_dm->qPerson : nullptr;
    if (!persons)
        return;
    const QString typed = m_status->currentText();
    if (!persons->isEditing())
        persons->edit();
    // A null status is assigned even when its text compares equal to what was typed.
    if (persons->text(QStringLiteral("status")) != typed || persons->value(QStringLiteral("status")).isNull())
        persons->setValue(QStringLiteral("status"), typed);
}

// Returns true whatever was typed; a failure such as a missing GUID field leaves as an exception
// instead. The person goes first, so such a failure leaves the status unwritten.
bool TPersonFrm::commitTyped() {
    commitClient();
    commitStatus();
    return true;
}

// Null while unattached, where the case editor's counterpart throws.
Dataset *TPersonFrm::editedRecord() const {
    return m_dm ? m_dm->qPerson : nullptr;
}

void TPersonFrm::dxBarButton1Click() {
    storeAndClose();
}

void TPersonFrm::prepare() {
    loadRecord();
    m_status->setFocus();
}

} // namespace vd
