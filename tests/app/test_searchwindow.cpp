/*
 * Drives the search box and the conflict-of-interest warning in the running program over a fresh
 * demo database for each test and data row. init() prepares the file and adds records that single
 * queries find; a test may then alter the file before start() opens the program on it. Searches go
 * through type(), which sends the query as key presses and waits for the results, after which the
 * tests read the results model or press Return. Dialogs are answered by steps queued before the
 * action that opens them, and stored results are read back through m_db.
 */
#include "app/application.h"
#include "app/forms.h"
#include "cases/casesfeature.h"
#include "cases/casespage.h"
#include "cases/frmjob.h"
#include "cases/frmperson.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "payments/passwordanswer.h"
#include "platform/registry.h"
#include "search/conflictdialog.h"
#include "search/core/searchindex.h"
#include "search/searchbox.h"
#include "search/searchfeature.h"
#include "search/searchresultsmodel.h"
#include "shell/mainwindow.h"
#include "support/testdb.h"
#include "widgets/datagrid.h"
#include "widgets/datasetmodel.h"
#include "widgets/dialogs.h"
#include "widgets/guard.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>

using namespace vd;

namespace {

// Rows of each kind that only one query finds.
void arrange(vd::Database &db) {
    // The literals hold Cyrillic text, so they are converted from UTF-8 explicitly.
    auto exec = [&db](const char *sql) { db.exec(QString::fromUtf8(sql)); };
    exec("INSERT INTO clients (GUID, NameClient, IsClient) VALUES ('{SC}', 'Жуковский Тимофей', 1)");
    exec("INSERT INTO lawyers (GUID, NameLawyer) VALUES ('{SL}', 'Щербаков Ян')");
    exec("INSERT INTO job_ex (GUID, NumJob, NumJobLayer) VALUES ('{SJ}', 'А41-55555/2026', 'Ю-99')");
    exec("INSERT INTO task (GUID, TaskType) VALUES ('{ST}', 'Позвонить в Росреестр')");
    exec("INSERT INTO main (GUID, ClientPayment, SubjectPayment, DatePayment, SummaPayment) "
         "VALUES ('{SP}', 'Эйхман Юлиан', 'Консультация', date('now'), 1000)");
    // The word searched for later, "задатка", is in the document's text and not in its file name,
    // so finding it shows that contents are searched. The link to {SJ} gives the case that must
    // open.
    exec("INSERT INTO document (GUID, CaseGUID, FileName, FileSize, Text) "
         "VALUES ('{SD}', '{SJ}', 'Претензия.docx', 0, 'Требование о возврате задатка')");
}

// Answers the conflict warning; its lines are added to *lines.
void answerConflict(int button, QStringList *lines) {
    // The step runs later, when the dialog appears, and writes through the pointer: the caller's
    // list has to live until then. Button 1 continues, any other number cancels.
    ui::testing::queue<ConflictDialog>([button, lines](ConflictDialog &d) {
        for (int i = 0; i < d.list()->topLevelItemCount(); ++i)
            *lines << d.list()->topLevelItem(i)->text(1) + QLatin1Char('|') + d.list()->topLevelItem(i)->text(3);
        QVERIFY(d.windowTitle() == QStringLiteral("Возможный конфликт интересов"));
        (button == 1 ? d.continueButton() : d.cancelButton())->click();
    });
}

} // namespace

// m_db is replaced for every data row, while m_home serves the whole run and holds the registry
// file and the program's folder.
class TestSearchWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<vdtest::TempDb> m_db;
    QTemporaryDir m_home;

    TMainFrm *main() { return forms().MainFrm; }
    TDM &dm() { return *forms().DM; }
    // Kept apart from init() so that a test can change the database file while the program does
    // not yet have it open.
    void start(bool withPassword = false);
    // Types the query into the search box and waits for its results.
    void type(const QString &query);

private slots:
    void init();
    void cleanup();
    void searchBoxOnTheToolbar();
    void openFound_data();
    void openFound();
    void fileWithoutIndexIsScanned();
    void longListIsCut();
    void newPartyConflict_data();
    void newPartyConflict();
    void newClientConflict_data();
    void newClientConflict();
    void checkConflictsOfTheCase();
};

void TestSearchWindow::init() {
    ui::dlg::testing::reset();
    ui::dlg::testing::setAutoAnswer(true);
    ui::testing::reset();
    Registry::setFileForTesting(m_home.filePath(QStringLiteral("registry.ini")));
    // The folder outlives the test, so settings of the row before, such as the payments password,
    // are deleted with the file.
    QFile::remove(m_home.filePath(QStringLiteral("registry.ini")));
    m_db = std::make_unique<vdtest::TempDb>(vdtest::TempDb::Demo);
    // Through a connection of its own, closed before the program starts
    // (the program wants the file free).
    vd::Database db;
    // The local connection closes when init() returns, which is before any test calls start().
    db.open(m_db->path());
    arrange(db);
}

// Writes the settings first and creates the forms afterwards, since the program reads the path of
// its database from them. With withPassword a payments password is set as well, the one
// openFound() answers with.
void TestSearchWindow::start(bool withPassword) {
    Registry reg;
    reg.openKey(Registry::kProgramKey, true);
    reg.writeString(QStringLiteral("BDPath"), m_db->path());
    if (withPassword)
        reg.writeString(QStringLiteral("pass"), QStringLiteral("секрет"));
    createForms(m_home.path() + QLatin1Char('/'));
    // A known page to begin from. The row with the refused password expects to be still here, and
    // the other rows have to arrive at the page of their record.
    main()->setActivePage(Page::Lawyers);
}

void TestSearchWindow::cleanup() {
    // The forms go before the database, so the program has let go of the file when m_db gives it
    // up.
    destroyForms();
    m_db.reset();
    ui::dlg::testing::reset();
    ui::testing::reset();
    Registry::setFileForTesting(QString());
}

void TestSearchWindow::type(const QString &query) {
    SearchBox *box = forms().Search->searchBox();
    // Connected before the first key, so it is already listening when results come. The wait below
    // counts only a signal that arrives after it begins, so the results have to come through the
    // event loop and not while the keys are being sent.
    QSignalSpy shown(box, &SearchBox::resultsShown);
    box->clear();
    // Key by key, as typed (Cyrillic letters have no key codes of their own).
    for (QChar c : query) {
        // The letter travels as the event's text, with no key code, which is enough for a line
        // edit to insert it.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(box, &press);
    }
    QVERIFY(shown.wait(10000));
}

void TestSearchWindow::searchBoxOnTheToolbar() {
    start();
    SearchBox *box = forms().Search->searchBox();
    QVERIFY(main()->toolbar()->isAncestorOf(box));
    QCOMPARE(box->placeholderText(), QStringLiteral("Поиск…"));
    QCOMPARE(box->accessibleName(), QStringLiteral("Поиск"));
    main()->show();
    // A shortcut and the keyboard focus both need an active window, so the test waits for it
    // before pressing Ctrl+F.
    QVERIFY(QTest::qWaitForWindowActive(main()));
    QTest::keyClick(main(), Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(box->hasFocus());

    // Watches the model from here to the end of the test and reports any breach of the item model
    // rules as a test failure, also during the search below.
    QAbstractItemModelTester tester(box->resultsModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    type(QStringLiteral("кузнецов"));
    // Grouped by kind: a heading, then its records, each saying where.
    const QAbstractItemModel *m = box->resultsModel();
    QStringList lines;
    for (int r = 0; r < m->rowCount(); ++r)
        lines << m->index(r, 0).data().toString();
    // value(0) gives an empty string for an empty list, so a search without results fails the
    // comparison and does not read past the end.
    QCOMPARE(lines.value(0), QStringLiteral("Клиенты и контакты"));
    QVERIFY2(lines.contains(QStringLiteral("Кузнецов Игорь Петрович — найдено: Клиент")), qPrintable(lines.join('\n')));
    QVERIFY(lines.contains(QStringLiteral("Стороны дел")));
    QVERIFY(box->resultsPopup()->isVisible());
    // The search's own connection holds no lock afterwards: the program writes.
    QVERIFY(guarded(main(), [this] {
        dm().ExecSQL(QStringLiteral("insert into lawyers (GUID, NameLawyer) values ('{W}', 'После поиска')"));
    }));
    // Sent to the box and not to the popup: the typing focus stays with the box while the list is
    // shown.
    QTest::keyClick(box, Qt::Key_Escape);
    QVERIFY(!box->resultsPopup()->isVisible());
}

void TestSearchWindow::openFound_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("password");   // a password is set
    QTest::addColumn<QString>("answer");  // typed into the password prompt; null: "Отмена"
    QTest::addColumn<int>("page");        // the page active afterwards
    QTest::addColumn<QString>("dataset"); // the dataset whose current row is the record
    QTest::addColumn<QString>("guid");
    QTest::addColumn<bool>("caseEditor"); // the case editor opened on it
    // Part of a name in lower case is enough to find "Жуковский Тимофей"; the next row finds
    // "Щербаков Ян" by a word in capitals.
    QTest::newRow("client") << "жуковск" << false << QString() << int(Page::Clients) << "qClients"
                            << "{SC}" << false;
    QTest::newRow("lawyer") << "ЩЕРБАКОВ" << false << QString() << int(Page::Lawyers) << "qLawyers"
                            << "{SL}" << false;
    // The number is typed without its ending "/2026". This is the one kind of record whose editor
    // is expected to open.
    QTest::newRow("case number") << "А41-55555" << false << QString() << int(Page::Cases) << "qJob_ex"
                                 << "{SJ}" << true;
    // A document opens its case's documents on the cases page (the case
    // current, its editor not opened).
    QTest::newRow("document") << "задатка" << false << QString() << int(Page::Cases) << "qJob_ex"
                              << "{SJ}" << false;
    QTest::newRow("task") << "росреестр" << false << QString() << int(Page::AllTasks) << "qTask"
                          << "{ST}" << false;
    QTest::newRow("payment") << "эйхман" << false << QString() << int(Page::Payments) << "qMain"
                             << "{SP}" << false;
    QTest::newRow("payment, password given")
        << "эйхман" << true << QStringLiteral("секрет") << int(Page::Payments) << "qMain"
        << "{SP}" << false;
    // Nothing may open here: the page stays the one set by start(), and the empty dataset name
    // says that there is no record to compare.
    QTest::newRow("payment, password refused")
        << "эйхман" << true << QString() << int(Page::Lawyers) << QString() << QString() << false;
}

// Types the query, chooses the result with Return and compares the page, the dataset's current
// record and the editor. With a password set there are two rounds: the first Return unlocks the
// payments, the second opens the payment.
void TestSearchWindow::openFound() {
    QFETCH(QString, query);
    QFETCH(bool, password);
    QFETCH(QString, answer);
    QFETCH(int, page);
    QFETCH(QString, dataset);
    QFETCH(QString, guid);
    QFETCH(bool, caseEditor);
    start(password);
    type(query);
    if (password) {
        // Behind the payments password the payment is not listed: one line
        // stands for it, and choosing it asks for the password.
        const SearchResultsModel *m = forms().Search->searchBox()->resultsModel();
        QStringList lines;
        for (int r = 0; r < m->rowCount(); ++r)
            lines << m->index(r, 0).data().toString();
        QCOMPARE(lines, QStringList{SearchResultsModel::withheldLine()});
        // A null answer becomes nullopt, which stands for "Отмена"; a string is typed into the
        // prompt. It has to be queued before Return, which brings up the prompt.
        answerPassword(answer.isNull() ? std::nullopt : std::optional<QString>(answer));
        // A new spy for the second list, the one that replaces the single withheld line once the
        // password is accepted.
        QSignalSpy shown(forms().Search->searchBox(), &SearchBox::resultsShown);
        QTest::keyClick(forms().Search->searchBox(), Qt::Key_Return);
        QCOMPARE(ui::testing::pendingSteps(), 0);
        if (answer.isNull()) { // refused: nothing listed, nothing opened
            QCOMPARE(int(main()->activePage()), page);
            QCOMPARE(m->rowCount(), 1);
            return;
        }
        QVERIFY(shown.wait(10000));
        // The payment itself is now the last row, so the common steps below can open it as in the
        // rows without a password.
        QCOMPARE(m->hitAt(m->rowCount() - 1)->openGuid, QStringLiteral("{SP}"));
    }
    // Filled only by the case editor's step. Left empty it proves, in the last comparison, that no
    // editor was expected or seen.
    QString edited;
    if (caseEditor)
        ui::testing::queue<TJobFrm>(
            [&](TJobFrm &) { edited = dm().qJob_ex->value(QStringLiteral("GUID")).toString(); });
    QTest::keyClick(forms().Search->searchBox(), Qt::Key_Return);
    QCOMPARE(int(main()->activePage()), page);
    QCOMPARE(ui::testing::pendingSteps(), 0);
    // The page alone would not prove much, for the lawyer row least of all, since its page was
    // active already. The current record's GUID does.
    if (!dataset.isEmpty())
        QCOMPARE(dm().byName(dataset)->value(QStringLiteral("GUID")).toString(), guid);
    QCOMPARE(edited, caseEditor ? guid : QString());
}

void TestSearchWindow::fileWithoutIndexIsScanned() {
    {
        // The block closes this connection before start(), as the program wants the file free.
        vd::Database db;
        db.open(m_db->path());
        search::dropIndex(db);
    }
    start();
    type(QStringLiteral("жуковский"));
    const SearchResultsModel *m = forms().Search->searchBox()->resultsModel();
    // The note takes the first row, and the client is found all the same, by reading the records
    // without an index.
    QCOMPARE(m->index(0, 0).data().toString(), SearchResultsModel::noIndexNote());
    QVERIFY(!m->results().indexed);
    QCOMPARE(m->results().hits.size(), size_t(1));
    QCOMPARE(m->results().hits[0].openGuid, QStringLiteral("{SC}"));
}

// A kind with more records than the list shows ends in a note that cannot
// be chosen; the arrow keys pass over it.
void TestSearchWindow::longListIsCut() {
    {
        vd::Database db;
        db.open(m_db->path());
        // Thirty clients share one surname, five more than the list shows of a kind.
        for (int i = 0; i < 30; ++i)
            db.exec(QStringLiteral("INSERT INTO clients (GUID, NameClient) VALUES (?, ?)"),
                    {QStringLiteral("{K%1}").arg(i), QStringLiteral("Кузьминых %1").arg(i)});
    }
    start();
    type(QStringLiteral("кузьминых"));
    const SearchResultsModel *m = forms().Search->searchBox()->resultsModel();
    // The heading, 25 records and the note make 27 rows, which puts the note at row 26.
    QCOMPARE(m->rowCount(), 1 + 25 + 1);
    QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("Клиенты и контакты"));
    QCOMPARE(m->index(26, 0).data().toString(), QStringLiteral("показаны первые 25"));
    // The note has no record behind it, so hitAt() gives nothing, and it cannot be selected
    // either.
    QVERIFY(!m->hitAt(26));
    QVERIFY(!(m->flags(m->index(26, 0)) & Qt::ItemIsSelectable));
    QCOMPARE(m->results().cut, std::vector<int>{1});
}

void TestSearchWindow::newPartyConflict_data() {
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("button"); // 0: no warning expected
    QTest::addColumn<int>("stored");
    // ООО «ТрансЛогистик» was the respondent against the client ООО
    // «Северный ветер».
    QTest::newRow("former opponent, Отмена") << "ООО «ТрансЛогистик»"
                                             << "Ответчик" << 2 << 0;
    QTest::newRow("former opponent, Продолжить") << "ООО «ТрансЛогистик»"
                                                 << "Истец" << 1 << 1;
    QTest::newRow("no history") << "Жуковский Тимофей"
                                << "Истец" << 0 << 1;
}

// Adds a party to the case {SJ} through the two editors, one opened from the other, and checks
// both the warning and what was stored.
void TestSearchWindow::newPartyConflict() {
    QFETCH(QString, client);
    QFETCH(QString, status);
    QFETCH(int, button);
    QFETCH(int, stored);
    start();
    main()->setActivePage(Page::Cases);
    QVERIFY(dm().qJob_ex->locate(QStringLiteral("GUID"), QStringLiteral("{SJ}")));
    QStringList lines;
    // The step waits for a ConflictDialog, so it can be queued ahead of the editors that lead to
    // it. With button 0 nothing is queued, and lines must stay empty.
    if (button)
        answerConflict(button, &lines);
    ui::testing::queue<TJobFrm>(
        [&](TJobFrm &job) {
            // Queued from within the job editor's step, because the party's editor is opened by
            // the trigger below while that step is running.
            ui::testing::queue<TPersonFrm>([&](TPersonFrm &pf) {
                pf.statusEditor()->setEditText(status);
                pf.clientEditor()->setEditText(client);
                pf.saveAction()->trigger();
            });
            job.action(QStringLiteral("dxBarButton2"))->trigger();
        },
        2);
    forms().Cases->dxBarButton16Click();
    QCOMPARE(ui::testing::pendingSteps(), 0);
    // arrange() gives this case no parties, so the count is exactly what this test has saved: 0 or
    // 1.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM cliens_ref_jobs WHERE ref_job = '{SJ}'")).toInt(),
             stored);
    // It stood against two clients, in two cases.
    QCOMPARE(lines.size(), button ? 2 : 0);
    for (const QString &l : lines)
        QVERIFY2(l.endsWith(QStringLiteral("|ООО «ТрансЛогистик»")), qPrintable(l));
}

void TestSearchWindow::newClientConflict_data() {
    QTest::addColumn<QString>("how"); // "editor": the dataset's own post; "grid": typed into the
                                      // clients grid, then another row; "rename": an existing
                                      // client's name changed in the grid
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("button"); // 0: no warning expected
    QTest::addColumn<bool>("stored");
    // Three ways of saving times three outcomes give nine rows, and the unchanged name below makes
    // ten.
    for (const char *how : {"editor", "grid", "rename"}) {
        const QByteArray h(how);
        // Word order, quotes and capitals differ from the stored «ТрансЛогистик», so the warning
        // has to recognise the name without an exact match.
        QTest::newRow(h + ", former opponent, Отмена") << how << "Транслогистик, ООО" << 2 << false;
        QTest::newRow(h + ", former opponent, Продолжить") << how << "Транслогистик, ООО" << 1 << true;
        QTest::newRow(h + ", no history") << how << "Юдина Ксения" << 0 << true;
    }
    // A change that leaves the name as it was is not checked again.
    QTest::newRow("rename to the same name") << "rename"
                                             << "Жуковский Тимофей" << 0 << true;
}

// Saves a client's name in one of three ways and checks that each passes the same conflict check,
// whichever way the row reaches the database.
void TestSearchWindow::newClientConflict() {
    QFETCH(QString, how);
    QFETCH(QString, name);
    QFETCH(int, button);
    QFETCH(bool, stored);
    start();
    main()->setActivePage(Page::Clients);
    QStringList lines;
    if (button)
        answerConflict(button, &lines);
    Dataset &clients = *dm().qClients;
    if (how == QLatin1String("editor")) {
        clients.insert();
        clients.setValue(QStringLiteral("NameClient"), name);
        // guarded() has to give true in the "Отмена" row as well: a save the user declined is not
        // reported as an error.
        QVERIFY(guarded(main(), [&] { clients.post(); }));
    } else {
        ui::DataGrid *grid = nullptr;
        // The grid is recognised by the dataset behind its model. A grid without such a model is
        // skipped, so the null test has to come first.
        for (ui::DataGrid *g : main()->findChildren<ui::DataGrid *>())
            if (g->datasetModel() && g->datasetModel()->dataset() == &clients)
                grid = g;
        QVERIFY(grid);
        QAbstractItemModel *model = grid->datasetModel();
        if (how == QLatin1String("grid"))
            clients.insert();
        else
            QVERIFY(clients.locate(QStringLiteral("GUID"), QStringLiteral("{SC}")));
        // Taken after the insert or the locate, so it is the row being edited; both the cell below
        // and the move away from it depend on this number.
        const int row = clients.currentRow();
        QVERIFY(model->setData(model->index(row, clients.fieldIndex(QStringLiteral("NameClient"))), name));
        // The user moves to another row: the row is posted on the way.
        clients.setCurrentRow(row == 0 ? 1 : 0);
    }
    QCOMPARE(ui::testing::pendingSteps(), 0);
    // Holds after "Отмена" too: the declined change is dropped, and the dataset is not left in the
    // middle of an edit.
    QVERIFY(!clients.isEditing());
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM clients WHERE NameClient = ?"), {name}).toInt(),
             stored ? 1 : 0);
    // A declined rename must leave the client under the old name. The count above cannot show
    // that, as it is 0 for a lost record too.
    if (how == QLatin1String("rename"))
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT NameClient FROM clients WHERE GUID = '{SC}'")).toString(),
                 stored ? name : QStringLiteral("Жуковский Тимофей"));
    QCOMPARE(lines.size(), button ? 2 : 0);
}

void TestSearchWindow::checkConflictsOfTheCase() {
    // A new case where the former opponent sues a contact.
    vd::Database db;
    db.open(m_db->path());
    // The client's GUID is looked up by name within the insert. If no client had that name, no row
    // would be added and the expected lines below would be missing.
    db.exec(QStringLiteral("INSERT INTO cliens_ref_jobs (GUID, ref_job, ref_cliens, status) SELECT '{N1}', "
                           "'{SJ}', GUID, 'Истец' FROM clients WHERE NameClient = 'ООО «ТрансЛогистик»'"));
    // Closed by hand because db lives to the end of the function, while the program is started on
    // the next line.
    db.close();
    start();
    main()->setActivePage(Page::Cases);
    QVERIFY(dm().qJob_ex->locate(QStringLiteral("GUID"), QStringLiteral("{SJ}")));
    QAction *check = main()->action(QStringLiteral("checkConflictsAction"));
    QVERIFY(check);
    QCOMPARE(main()->findChild<QMenu *>(QStringLiteral("CaseMenu"))->actions().last(), check);
    QStringList lines;
    bool onlyClose = false;
    // This time the warning is asked for and not met on the way to a save, so there is nothing to
    // continue or cancel, and only the closing button may be offered.
    ui::testing::queue<ConflictDialog>([&](ConflictDialog &d) {
        for (int i = 0; i < d.list()->topLevelItemCount(); ++i)
            lines << d.list()->topLevelItem(i)->text(0) + QLatin1Char('|') + d.list()->topLevelItem(i)->text(4) +
                         QLatin1Char('|') + d.list()->topLevelItem(i)->text(5);
        // Read while the dialog is open and checked after it has closed. isVisibleTo() asks
        // whether a button is hidden within the dialog, whatever the state of the dialog itself.
        onlyClose = d.closeButton()->isVisibleTo(&d) && !d.continueButton()->isVisibleTo(&d) &&
                    !d.cancelButton()->isVisibleTo(&d);
        d.closeButton()->click();
    });
    check->trigger();
    QCOMPARE(ui::testing::pendingSteps(), 0);
    QVERIFY(onlyClose);
    // Sorted so that the comparison does not depend on the order in which the dialog lists the two
    // cases.
    lines.sort();
    // The extra parentheses are needed because QCOMPARE is a macro: without them the comma between
    // the two strings would split the list into separate arguments.
    QCOMPARE(lines, (QStringList{QStringLiteral("ООО «ТрансЛогистик»|Ответчик|ООО «Северный ветер»"),
                                 QStringLiteral("ООО «ТрансЛогистик»|Ответчик|ООО «СтройИнвест»")}));
}

QTEST_MAIN(TestSearchWindow)
#include "test_searchwindow.moc"
