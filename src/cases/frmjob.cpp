/*
 * Builds and runs the case editor: two tables of row definitions become vertical grids over one
 * record, with a documents tab and a list of parties beside them. attach() binds all of it to one
 * data module, and both grids share qJob_ex, so a field listed in both tables is one value seen
 * twice. Row names are generated by rowInfos(), and prepare() finds the lawyer row by such a name,
 * so tables, grid names and that literal must agree. Party changes take their own path through
 * cases::addParty and cases::deleteParty.
 */
#include "frmjob.h"

#include "cases/core/casecore.h"
#include "casesgrids.h"
#include "casesicons.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "data/error.h"
#include "documents/documentspanel.h"
#include "frmperson.h"
#include "widgets/datagrid.h"
#include "widgets/dialogs.h"
#include "widgets/guard.h"
#include "widgets/placement.h"
#include "widgets/verticalgrid.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace vd {

namespace {

// One row of a vertical grid: kind 't' text, 'm' memo, 'n' number, 'd' date,
// 'l' a lawyer's name from the lawyers' list, 'c' a category heading (no
// field).
struct RowDef {
    const char *caption;
    // The dataset's field name, passed to the grid unchanged, blanks included. It also forms the
    // row name, so a field listed twice in one table would give two rows the same name.
    const char *field;
    // 'c' is handled before editorKind() is asked, and a letter editorKind() does not know falls
    // back to a text editor.
    char kind;
    bool underCategory;
};

// "Основные данные": the rows under "Судебные органы" are marked.
const RowDef kMainRows[] = {
    {"Истец", "PlaintiffName", 't', false},
    {"Ответчик", "RespondentName", 't', false},
    {"№ дела у юриста", "NumJobLayer", 't', false},
    {"Юрист", "Lawyer", 'l', false},
    {"Суть иска", "ISK_Core", 'm', false},
    {"Цена иска", "ISK_Summ", 'n', false},
    {"Госпошлина", "ISK_GosPoshlina", 'n', false},
    {"Судебные органы", "", 'c', false},
    {"Наименование суда", "JudgementName", 't', true},
    {"Адрес суда", "JudgementAddress", 't', true},
    {"№ дела в суде", "NumJob", 't', true},
    {"Судья", "Judge", 't', true},
    {"Телефон судьи", "JudgeFone", 't', true},
    {"Кабинет", "JudgeRoom", 't', true},
    {"Этаж", "JudgeFloor", 't', true},
    {"Помощник судьи", "JudgeAssistant", 't', true},
    {"Телефон помощника", "JudgeAssistantFone", 't', true},
    {"Номер кабинета помощника", "JudgeAssistantRoom", 't', true},
    {"Дата подачи иска", "ISK_date", 'd', true},
    {"Способ подачи иска", "ISK_sposob", 't', true},
    {"Кто подавал", "ISK_WhoToSubmit", 't', true},
    {"Результат подачи иска", "ISK_SubmitResult", 't', true},
    {"Принятие иска", "ISK_ taking", 'd', true},
    {"Дата оглашения решения", "DateAnnouncement", 'd', true},
    {"Дата решения в окончательной форме", "DateAnnouncementEnd", 'd', true},
    {"Обжалование решения (апелляция)", "Appeal_IS", 't', false},
    {"Кто обжаловал (апелляция)", "Appeal_Who", 't', false},
    {"Дата подачи  апелляции", "ISK_DateToSud", 'd', false}, // two blanks, as the practice wrote it
    {"Основание жалобы", "ISK_Basis", 't', false},
    {"Дата принятия жалобы", "ISK_DateTaking", 'd', false},
    {"Результат обжалования (апелляция)", "Appeal_Result", 't', false},
    {"Обжалование (кассация)", "Cassation_is", 't', false},
    {"Кто обжаловал (кассация)", "Cassation_Who", 't', false},
    {"Результат кассации", "Cassation_Result", 't', false},
    {"Исполнительный лист", "ExecutiveList", 't', false},
    {"Дата выдачи исполнительного листа", "ExecutiveList_Date", 'd', false},
    {"Номер исполнительного листа", "ExecutiveList_Num", 't', false},
    {"Дата получения исполнительного листа", "ExecutiveList_DateTaking", 'd', false},
    {"Соглашение (юрист с клиентом)", "Agreement", 'd', false},
    {"Кто составлял соглашение", "Agreement_Who", 't', false},
    {"Дата передачи клиенту", "Agreement_SubmitDate", 'd', false},
    {"Дата подписания клиентом", "Agreement_SignatureDate", 'd', false},
    {"Сумма по соглашению", "Agreement_Sum", 'n', false},
    {"Дата соглашения", "Agreement_Date", 'd', false},
    {"Суть решения суда", "ResultCore", 'm', false},
    {"Телефон специалиста", "Spec_Num", 't', false},
    {"Факс суда", "Sud_Fax", 't', false},
    {"Результат исполнительного производства", "ExecutiveList_result", 'm', false},
    {"Пристав (исполнительное производство)", "ExecutiveList_Pristav", 't', false},
    {"№ (исполнительное производство)", "ExecutiveList_NumProc", 't', false},
    {"Наименование ПСП ((исполнительное производство))", "ExecutiveList_NameOrg", 't', false},
    {"Дата подачи исполнительного листа", "ExecutiveList_DatePut", 'd', false},
    {"Оплата работы юриста", "", 'c', false},
};

// "Дополнительные данные": the same record again, no category.
const RowDef kExtraRows[] = {
    {"Наименование суда", "JudgementName", 't', false},
    {"Адрес суда", "JudgementAddress", 't', false},
    {"№ дела в суде", "NumJob", 't', false},
    {"№ дела у юриста", "NumJobLayer", 't', false},
    {"Судья", "Judge", 't', false},
    {"Телефон судьи", "JudgeFone", 't', false},
    {"Кабинет", "JudgeRoom", 't', false},
    {"Этаж", "JudgeFloor", 't', false},
    {"Помощник судьи", "JudgeAssistant", 't', false},
    {"Телефон помощника", "JudgeAssistantFone", 't', false},
    {"Кабинет помощника", "JudgeAssistantRoom", 't', false},
    {"Дата иска", "ISK_date", 'd', false},
    {"Способ подачи иска", "ISK_sposob", 't', false},
    {"Кто подавал иск", "ISK_WhoToSubmit", 't', false},
    {"Результаты подачи иска", "ISK_SubmitResult", 't', false},
    {"Принятие иска", "ISK_ taking", 'd', false},
    {"Дата оглашения решения", "DateAnnouncement", 'd', false},
    {"Дата решения в окончательной форме", "DateAnnouncementEnd", 'd', false},
};

// Turns a table into named rows, one result per definition and in the same order, which fillGrid()
// relies on to index both together. The array reference lets the compiler deduce N, so a row can
// be added without a count to update.
template <size_t N> QList<TJobFrm::RowInfo> rowInfos(const QString &grid, const RowDef (&defs)[N]) {
    QList<TJobFrm::RowInfo> out;
    QString category;
    int categories = 0;
    for (const RowDef &d : defs) {
        TJobFrm::RowInfo r;
        r.caption = QString::fromUtf8(d.caption);
        r.field = QString::fromLatin1(d.field);
        if (d.kind == 'c') {
            // Categories have no field to be named after, so they are numbered from 1 in table
            // order: the first in the main grid becomes cxDBVerticalGrid1CategoryRow1, the second
            // cxDBVerticalGrid1CategoryRow2. Putting a new one ahead of them shifts these names.
            r.name = grid + QStringLiteral("CategoryRow%1").arg(++categories);
            category = r.name;
        } else {
            // Blanks are dropped from the row name only: "ISK_ taking" gives
            // cxDBVerticalGrid1ISK_taking, while r.field keeps its blank. The copy matters,
            // because QString::remove changes the string it is called on.
            r.name = grid + QString(r.field).remove(QLatin1Char(' '));
            // A row without the flag is outside the category although the variable still holds its
            // name; Appeal_IS, listed after the court rows, therefore gets an empty category.
            r.category = d.underCategory ? category : QString();
        }
        out << r;
    }
    return out;
}

ui::EditorKind editorKind(char kind) {
    switch (kind) {
    case 'm':
        return ui::EditorKind::Memo;
    case 'n':
        return ui::EditorKind::Number;
    case 'd':
        return ui::EditorKind::Date;
    case 'l':
        return ui::EditorKind::DropDown;
    default:
        return ui::EditorKind::Text;
    }
}

// Adds the rows in table order, which puts a category into the grid before the rows that name it.
// The prefix is the grid's own object name, so that name has to be set before this runs.
template <size_t N> void fillGrid(ui::VerticalGrid *grid, const RowDef (&defs)[N]) {
    const QList<TJobFrm::RowInfo> infos = rowInfos(grid->objectName(), defs);
    for (size_t i = 0; i < N; ++i) {
        const TJobFrm::RowInfo &info = infos[qsizetype(i)];
        if (defs[i].kind == 'c') {
            grid->addCategory(info.name, info.caption);
            continue;
        }
        ui::VGridRow r = ui::gridRow(info.name, info.caption, info.field, editorKind(defs[i].kind));
        r.category = info.category;
        grid->addRow(r);
    }
}

} // namespace

// Repeats the object name given to the grid in the constructor; if one changes alone, the names
// returned here no longer match the rows fillGrid() created.
QList<TJobFrm::RowInfo> TJobFrm::mainRows() {
    return rowInfos(QStringLiteral("cxDBVerticalGrid1"), kMainRows);
}
QList<TJobFrm::RowInfo> TJobFrm::extraRows() {
    return rowInfos(QStringLiteral("cxDBVerticalGrid2"), kExtraRows);
}

TJobFrm::TJobFrm(QWidget *parent) : ui::EditorDialog(parent, ui::ToolbarLook::Main) {
    setObjectName(QStringLiteral("JobFrm"));
    setWindowTitle(QStringLiteral("Дело"));
    setAccessibleName(windowTitle());
    setSizeGripEnabled(true);

    addButton(
        QStringLiteral("dxBarButton1"), QStringLiteral("Закрыть и сохранить"), [this] { dxBarButton1Click(); },
        cases::casesIcon(cases::kIconSave));
    toolbar()->addSeparator();
    addButton(QStringLiteral("dxBarButton2"), QStringLiteral("Добавить лицо"), [this] { dxBarButton2Click(); });
    addButton(QStringLiteral("dxBarButton3"), QStringLiteral("Удалить лицо"), [this] { dxBarButton3Click(); });
    toolbar()->addSeparator();
    addButton(QStringLiteral("dxBarButton4"), QStringLiteral("Отмена"), [this] { dxBarButton4Click(); });

    auto *body = new QWidget(this);
    auto *bodyLayout = new QHBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);

    QTabWidget *tabs = addPages(QStringLiteral("cxPageControl1"));
    m_main = addGrid(QStringLiteral("cxDBVerticalGrid1"), QStringLiteral("Основные данные"), 278);
    m_extra = addGrid(QStringLiteral("cxDBVerticalGrid2"), QStringLiteral("Дополнительные данные"), 278);
    fillGrid(m_main, kMainRows);
    fillGrid(m_extra, kExtraRows);
    addGridPage(QStringLiteral("cxTabSheet1"), m_main, QStringLiteral("Основные данные"));
    addGridPage(QStringLiteral("cxTabSheet2"), m_extra, QStringLiteral("Дополнительные данные"));
    m_documents = new DocumentsPanel;
    tabs->addTab(m_documents, QStringLiteral("Документы"));
    tabs->setCurrentIndex(0);
    bodyLayout->addWidget(tabs, 1);

    auto *partiesBox = new QWidget(body);
    partiesBox->setObjectName(QStringLiteral("cxGrid6"));
    partiesBox->setFixedWidth(237);
    auto *partiesLayout = new QVBoxLayout(partiesBox);
    partiesLayout->setContentsMargins(0, 0, 0, 0);
    m_parties = new ui::DataGrid(partiesBox);
    m_parties->setObjectName(QStringLiteral("cxGrid6DBTableView1"));
    m_parties->setAccessibleName(QStringLiteral("Лица"));
    cases::addColumns(m_parties, cases::partiesGridColumns());
    m_parties->setReadOnly(true);
    m_parties->setHeaderVisible(false);
    m_parties->setGroupByBoxVisible(false);
    m_parties->setColumnChooserEnabled(false);
    m_parties->setNavigatorVisible(false);
    m_parties->setRowIndicator(false);
    m_parties->groupBy(QStringLiteral("status"));
    partiesLayout->addWidget(m_parties);
    bodyLayout->addWidget(partiesBox);
    column()->addWidget(body, 1);
    addHistoryButton({m_main, m_extra});

    resize(741, 489);
}

// Passing null unbinds the grids; after that dm() throws, while prepare() still works because it
// tests m_dm itself.
void TJobFrm::attach(TDM *dm) {
    m_dm = dm;
    m_main->setDataset(dm ? dm->qJob_ex : nullptr);
    m_extra->setDataset(dm ? dm->qJob_ex : nullptr);
    m_parties->setDataset(dm ? dm->qPerson : nullptr);
    m_documents->attach(dm, false);
}

TDM &TJobFrm::dm() const {
    TDM *dm = m_dm;
    if (!dm)
        throw Error(QStringLiteral("The database is not connected"));
    return *dm;
}

TPersonFrm &TJobFrm::personEditor() const {
    TPersonFrm *f = m_personEditor;
    if (!f)
        throw Error(QStringLiteral("The party editor is not available"));
    return *f;
}

Dataset *TJobFrm::editedRecord() const {
    return dm().qJob_ex;
}

void TJobFrm::dxBarButton1Click() {
    storeAndClose();
}

void TJobFrm::dxBarButton2Click() {
    // The case's own pending values go first: if one is refused, no party is started.
    if (!commitTyped())
        return;
    // Fetched before addParty() so that a missing editor throws before the party data is touched.
    TPersonFrm &editor = personEditor();
    cases::addParty(dm(), [&editor] { return editor.exec(); });
    m_parties->expandAll();
}

void TJobFrm::dxBarButton3Click() {
    // The callback only displays the text, so once deleteParty() returns, the groups are opened
    // again whether or not an error was reported.
    cases::deleteParty(dm(), [this](const QString &message) {
        ui::dlg::message(this, message, QApplication::applicationName(), QMessageBox::NoIcon, QMessageBox::Ok);
    });
    m_parties->expandAll();
}

void TJobFrm::dxBarButton4Click() {
    reject();
}

// Refreshes what can differ between two showings of the same dialog: open groups, lawyer names and
// the documents' case. It copes with a missing data module, giving an empty lawyer list and no
// case GUID.
void TJobFrm::prepare() {
    m_parties->expandAll();
    // The lawyer who leads the case, from the lawyers' list as it is.
    QStringList lawyers;
    if (m_dm && m_dm->qLawyers->isActive()) {
        const Dataset &list = *m_dm->qLawyers;
        const int f = list.fieldIndex(QStringLiteral("NameLawyer"));
        // A negative f, for a missing field, ends the loop at once. Empty names and exact repeats
        // are skipped and the list order is kept: A, empty, B, A gives A, B.
        for (int r = 0; f >= 0 && r < list.rowCount(); ++r)
            if (const QString name = list.valueAt(r, f).toString(); !name.isEmpty() && !lawyers.contains(name))
                lawyers << name;
    }
    // The name is what rowInfos() builds from cxDBVerticalGrid1 and the field Lawyer, so it has to
    // follow a change to either. An empty list is passed on too, so names from an earlier showing
    // do not stay.
    m_main->setItems(QStringLiteral("cxDBVerticalGrid1Lawyer"), lawyers);
    // A case not stored yet has no documents; they are added once it is.
    const Dataset *job = m_dm ? m_dm->qJob_ex : nullptr;
    // A closed or empty dataset counts as no case, just like a row in insert state. These tests
    // come before text() so that no field is read without a current row.
    m_documents->setCaseGuid(job && job->isActive() && job->state() != DsState::Insert && !job->isEmpty()
                                 ? job->text(QStringLiteral("GUID"))
                                 : QString());
}

} // namespace vd
