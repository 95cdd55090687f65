// "Документы" of a case driven as the user does: files added, listed,
// opened as private copies, deleted after the question, a PDF previewed and
// found by its text, a document made from a template, and a document added
// on another workstation of a server listed after the live refresh.
#include "cases/casespage.h"
#include "cases/frmjob.h"
#include "data/changelog.h"
#include "data/datamodule.h"
#include "data/documentbin.h"
#include "data/documentstore.h"
#include "data/seed.h"
#include "data/upgrade.h"
#include "documents/core/casevalues.h"
#include "documents/core/officefile.h"
#include "documents/documentspanel.h"
#include "platform/desktop.h"
#include "support/dmfixture.h"
#include "support/pgserver.h"
#include "widgets/dialogs.h"
#include "widgets/modaldialog.h"

#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <sys/stat.h>

using namespace vd;

namespace {

// Replaces any file already at the path; the bytes are on disk when the function returns, as QFile
// closes itself. A failed QVERIFY leaves this helper but not its caller, which goes on with the
// test marked as failed.
void write(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A PDF of two pages with a line of text each.
void writePdf(const QString &path) {
    // On return the painter is destroyed before the writer, which completes the file, so callers
    // can use it at once.
    QPdfWriter pdf(path);
    QPainter p(&pdf);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
    p.drawText(400, 800, QStringLiteral("Решение суда по делу"));
    pdf.newPage();
    p.drawText(400, 800, QStringLiteral("Вторая страница"));
}

// Takes the first column of the top-level rows in the order shown, so comparisons also check the
// sorting of the list.
QStringList names(const QTreeWidget *list) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0);
    return out;
}

// Makes the first row with this name current, as a click would; the panel's actions then work on
// it. If there is none, QFAIL returns from here alone and the caller goes on with the former row.
void select(DocumentsPanel &panel, const QString &name) {
    for (int i = 0; i < panel.list()->topLevelItemCount(); ++i)
        if (panel.list()->topLevelItem(i)->text(0) == name) {
            panel.list()->setCurrentItem(panel.list()->topLevelItem(i));
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no %1").arg(name)));
}

// readDocument() hands the content over through a callback, possibly in several pieces, so they
// are appended in the order they come.
QByteArray contentOf(Database &db, const QString &guid) {
    QByteArray out;
    documents::readDocument(db, guid, [&](const char *data, qint64 n) { out.append(data, qsizetype(n)); });
    return out;
}

// A panel on the demo practice's first case holding one text file, current.
struct PanelWithFile {
    // Declared before the page, so it is destroyed after it: the page and its panel work on this
    // data module until their end.
    vdtest::DataModuleFixture f{vdtest::TempDb::Demo};
    CasesPage page;
    DocumentsPanel *panel = nullptr;
    QString guid;
    // The order matters: the database is connected before the page attaches, the file is added
    // before it is selected, and its GUID is read once it is current. Tests keep the GUID to reach
    // the document after it has left the list.
    PanelWithFile(const QString &folder, const QString &name, const QByteArray &content) {
        f.connect();
        page.attach(&f.dm);
        panel = page.documentsPanel();
        const QString path = QDir(folder).filePath(name);
        write(path, content);
        panel->addFiles({path});
        select(*panel, name);
        guid = panel->currentGuid();
    }
};

} // namespace

// Each test drives the real widgets. Answers to questions, file choices and steps inside dialogs
// are queued before the action that needs them, because trigger() and exec() come back after the
// dialogs are done. Messages shown and files opened are recorded and then taken for checking.
class TestDocumentsPanel : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Runs before each test and each data row. The hooks are shared by the whole program, so an
    // answer, step or opened file left by a failed test would otherwise reach the next one; the
    // result of takeOpened() is dropped for that reason.
    void init() {
        ui::dlg::testing::reset();
        ui::testing::reset();
        desktop::testing::setRecording(true);
        desktop::testing::takeOpened();
    }

    // The cases page shows the current case's documents; files are added
    // several at once, opened as private copies, and deleted after a Yes.
    void addOpenDelete() {
        vdtest::DataModuleFixture f(vdtest::TempDb::Demo);
        f.connect();
        CasesPage page;
        page.attach(&f.dm);
        DocumentsPanel &panel = *page.documentsPanel();
        const QString caseGuid = f.dm.qJob_ex->text(QStringLiteral("GUID"));
        // The panel must already follow the current case after attach(), without a command.
        QCOMPARE(panel.caseGuid(), caseGuid);
        // Checked first, as the next line uses the pointer.
        QVERIFY(panel.action(QStringLiteral("documentFromTemplate")));
        QCOMPARE(panel.action(QStringLiteral("documentFromTemplate"))->text(),
                 QStringLiteral("Создать документ по шаблону…"));

        write(m_dir.filePath(QStringLiteral("Опись.txt")), "опись вложения");
        writePdf(m_dir.filePath(QStringLiteral("Решение.pdf")));
        // Several chosen files are passed as one answer, with a line break between the paths.
        ui::dlg::testing::queueFileAnswer(m_dir.filePath(QStringLiteral("Опись.txt")) + QLatin1Char('\n') +
                                          m_dir.filePath(QStringLiteral("Решение.pdf")));
        panel.action(QStringLiteral("documentAdd"))->trigger();
        QCOMPARE(names(panel.list()), (QStringList{QStringLiteral("Опись.txt"), QStringLiteral("Решение.pdf")}));
        // The size is in bytes of UTF-8: "опись вложения" has 13 Cyrillic letters of two bytes and
        // a space, 27 in all.
        QCOMPARE(panel.list()->topLevelItem(0)->text(1), QStringLiteral("27 байт"));
        // The PDF's text is kept for search.
        QVERIFY(f.db.scalar(QStringLiteral("select Text from document where FileName = 'Решение.pdf'"))
                    .toString()
                    .contains(QStringLiteral("Решение суда по делу")));

        // The PDF shows its pages beside the list; a text file shows none.
        select(panel, QStringLiteral("Решение.pdf"));
        // isHidden() is used because the page itself is never shown in this test, and isVisible()
        // would then be false whatever the panel did.
        QVERIFY(!panel.preview()->parentWidget()->isHidden());
        QCOMPARE(panel.previewDocument()->pageCount(), 2);
        select(panel, QStringLiteral("Опись.txt"));
        QVERIFY(panel.preview()->parentWidget()->isHidden());

        // The text file is still current from the selection above, so it is the one opened.
        panel.action(QStringLiteral("documentOpen"))->trigger();
        const QList<QUrl> opened = desktop::testing::takeOpened();
        QCOMPARE(opened.size(), 1);
        const QString copy = opened[0].toLocalFile();
        QCOMPARE(QFileInfo(copy).fileName(), QStringLiteral("Опись.txt"));
        QFile c(copy);
        QVERIFY(c.open(QIODevice::ReadOnly));
        QCOMPARE(c.readAll(), QByteArray("опись вложения"));
        // Checks the rights of the copy on disk: 0600 lets just the owner read and write the file,
        // and 0700 closes its folder to other users. The mask 0777 leaves the file type bits out
        // of the comparison.
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(copy).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
        QCOMPARE(::stat(QFile::encodeName(QFileInfo(copy).absolutePath()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);

        // "Нет" keeps it, "Да" deletes it and the history records it.
        const QString guid = panel.currentGuid();
        // Refused first, so the unchanged count of two shows that the question really decides.
        ui::dlg::testing::queueMessageAnswer(QMessageBox::No);
        panel.action(QStringLiteral("documentDelete"))->trigger();
        QCOMPARE(panel.list()->topLevelItemCount(), 2);
        ui::dlg::testing::queueMessageAnswer(QMessageBox::Yes);
        panel.action(QStringLiteral("documentDelete"))->trigger();
        QCOMPARE(names(panel.list()), QStringList{QStringLiteral("Решение.pdf")});
        // The GUID was taken before the deletion, since the current row is another one afterwards.
        // The deletion must be the first entry of the document's history.
        QCOMPARE(changelog::historyOf(f.dm.Con(), QStringLiteral("document"), guid).front().action,
                 changelog::Action::Delete);

        // Another case shows its own (none).
        f.dm.qJob_ex->next();
        // Moving the data module to the next case is enough; the panel follows without being told.
        QCOMPARE(panel.list()->topLevelItemCount(), 0);
    }

    // Files dropped from the file manager (a list of file addresses) are
    // stored at once, several together; anything else dragged over the panel
    // is refused and stores nothing.
    void dropFiles_data() {
        QTest::addColumn<QStringList>("files");  // written into the test's folder and dropped
        QTest::addColumn<QList<QUrl>>("others"); // more addresses in the same drag
        QTest::addColumn<QString>("text");       // a plain text in the drag instead of addresses
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("stored");
        // Deliberately out of order. The test sorts what it finds in the list, so the expected
        // names are sorted as well.
        const QStringList three{QStringLiteral("Иск.txt"), QStringLiteral("Доверенность.txt"),
                                QStringLiteral("Квитанция.txt")};
        QStringList sorted = three;
        sorted.sort();
        const QList<QUrl> web{QUrl(QStringLiteral("https://example.org/a.pdf"))};
        QTest::newRow("several files") << three << QList<QUrl>{} << QString() << true << sorted;
        QTest::newRow("one file") << QStringList{QStringLiteral("Опись.txt")} << QList<QUrl>{} << QString() << true
                                  << QStringList{QStringLiteral("Опись.txt")};
        // The text looks like a path, yet it is not a list of addresses and must not be read as a
        // file.
        QTest::newRow("plain text") << QStringList{} << QList<QUrl>{} << QStringLiteral("/etc/hostname") << false
                                    << QStringList{};
        QTest::newRow("a web address") << QStringList{} << web << QString() << false << QStringList{};
        // One web address makes the whole drag refused, so the local file beside it is not stored
        // either.
        QTest::newRow("a file with a web address")
            << QStringList{QStringLiteral("Опись.txt")} << web << QString() << false << QStringList{};
    }
    void dropFiles() {
        QFETCH(QStringList, files);
        QFETCH(QList<QUrl>, others);
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(QStringList, stored);
        vdtest::DataModuleFixture f(vdtest::TempDb::Demo);
        f.connect();
        CasesPage page;
        page.attach(&f.dm);
        DocumentsPanel &panel = *page.documentsPanel();
        // Names present before the drop are taken out again later, so the test does not depend on
        // what the demo case holds.
        const QStringList before = names(panel.list());
        QTemporaryDir dir;
        QList<QUrl> urls;
        for (const QString &name : files) {
            // Each file contains its own name, which gives the files different sizes to check:
            // "Иск.txt" is 3 letters of two bytes and 4 of one, 10 bytes.
            write(dir.filePath(name), name.toUtf8());
            urls << QUrl::fromLocalFile(dir.filePath(name));
        }
        urls << others;
        QMimeData mime;
        if (text.isEmpty())
            mime.setUrls(urls);
        else
            mime.setText(text);
        const QPointF at(10, 10);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // Cleared so that an accepted event can be the work of the panel's handler alone.
        enter.setAccepted(false);
        // sendEvent() returns after the handler has run, so the outcome can be read on the next
        // line.
        QApplication::sendEvent(&panel, &enter);
        QCOMPARE(enter.isAccepted(), accepted);
        // The drop is sent just after an accepted enter, as a real drag delivers it. A refused
        // drag goes on to the checks below, which must find nothing new.
        if (accepted) {
            QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            drop.setAccepted(false);
            QApplication::sendEvent(&panel, &drop);
            QVERIFY(drop.isAccepted());
        }
        // removeOne() takes out a single occurrence, so a dropped file with a name already listed
        // would still be counted as added.
        QStringList added = names(panel.list());
        for (const QString &n : before)
            added.removeOne(n);
        added.sort();
        QCOMPARE(added, stored);
        // Stored whole, not only listed.
        for (const QString &name : stored)
            QCOMPARE(
                f.db.scalar(QStringLiteral("select FileSize from document where FileName = ?"), {name}).toLongLong(),
                qint64(name.toUtf8().size()));
    }

    // "Создать документ по шаблону…" fills the chosen template from the
    // case, stores the result with the case, opens it and names the
    // placeholders it could not fill.
    void documentFromTemplate() {
        vdtest::DataModuleFixture f(vdtest::TempDb::Demo);
        f.connect();
        const QString number = f.dm.qJob_ex->text(QStringLiteral("NumJobLayer"));
        // The template has four placeholders: three that the case can have values for and
        // {{Печать}}, which is not a known field and must survive unfilled.
        documents::addTemplate(f.dm.Con(), QStringLiteral("Ходатайство"), QStringLiteral("Ходатайство.docx"),
                               documents::makeDocx(QStringLiteral("Ходатайство"),
                                                   {QStringLiteral("Дело {{Номер дела у юриста}}, {{Печать}}"),
                                                    QStringLiteral("Судье {{Судья (дат.)}} от {{Истец (род.)}}")}));
        // The judge not yet known: pointed out before the document is made,
        // and typed there.
        f.db.raw().exec(QStringLiteral("UPDATE job_ex SET Judge = '' WHERE GUID = ?"),
                        {f.dm.qJob_ex->text(QStringLiteral("GUID"))});
        // The expected name in the genitive comes from the same function that supplies the case's
        // values, so the test does not repeat the declension rules.
        const QString plaintiff =
            documents::caseValues(f.dm.Con(), f.dm.qJob_ex->text(QStringLiteral("GUID")), QDate::currentDate())
                .value(QStringLiteral("Истец (род.)"));
        // An empty plaintiff would join the judge in the list of empty fields and spoil the checks
        // below.
        QVERIFY(!plaintiff.isEmpty());
        TJobFrm editor;
        editor.attach(&f.dm);
        QTabWidget *tabs = editor.pages();
        QCOMPARE(tabs->tabText(tabs->count() - 1), QStringLiteral("Документы"));
        // The step runs inside editor.exec() further down. It queues what its own action will need
        // in the order the dialogs appear: the choice of template, the table of values, then the
        // final message.
        ui::testing::queue<TJobFrm>([&](TJobFrm &job) {
            DocumentsPanel &panel = *job.documentsPanel();
            ui::testing::queue<TTemplateFrm>(
                [](TTemplateFrm &picker) {
                    // The sole template is already chosen when the picker opens, so accepting it
                    // is enough.
                    QCOMPARE(picker.list()->count(), 1);
                    QCOMPARE(picker.chosenName(), QStringLiteral("Ходатайство"));
                },
                QDialog::Accepted);
            ui::testing::queue<TFillValuesFrm>(
                [](TFillValuesFrm &values) {
                    // Three rows for four placeholders: {{Печать}} is unknown and gets no row.
                    // Just the judge is empty, because the column was cleared above.
                    QCOMPARE(values.table()->rowCount(), 3);
                    QCOMPARE(values.emptyFields(), QStringList{QStringLiteral("{{Судья (дат.)}}")});
                    QVERIFY2(values.notice()->text().contains(QStringLiteral("Пустые значения: {{Судья (дат.)}}")),
                             qPrintable(values.notice()->text()));
                    // The row is looked up by its placeholder, so the order of the table does not
                    // matter. Typing into the second column must empty the list of missing fields
                    // at once.
                    for (int r = 0; r < values.table()->rowCount(); ++r)
                        if (values.table()->item(r, 0)->text() == QStringLiteral("{{Судья (дат.)}}"))
                            values.table()->item(r, 1)->setText(QStringLiteral("Алексеевой Н. В."));
                    QVERIFY(values.emptyFields().isEmpty());
                },
                QDialog::Accepted);
            // Answers the message that names the placeholders left unfilled.
            ui::dlg::testing::queueMessageAnswer(QMessageBox::Ok);
            panel.action(QStringLiteral("documentFromTemplate"))->trigger();
            QCOMPARE(panel.list()->topLevelItemCount(), 1);
            // Just the beginning of the name is compared; what follows the dash is left open.
            QVERIFY(panel.list()->topLevelItem(0)->text(0).startsWith(QStringLiteral("Ходатайство — ")));
        });
        editor.exec();
        // Shows that the queued steps really ran. The checks inside them would otherwise be
        // skipped without a failure.
        QCOMPARE(ui::testing::pendingSteps(), 0);
        const QStringList shown = ui::dlg::testing::takeShownMessages();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].contains(QStringLiteral("{{Печать}}")), qPrintable(shown[0]));
        const QList<QUrl> opened = desktop::testing::takeOpened();
        QCOMPARE(opened.size(), 1);
        QFile made(opened[0].toLocalFile());
        QVERIFY(made.open(QIODevice::ReadOnly));
        // The text comes out one paragraph per line. Both values are put in by a single arg()
        // call, so a percent sign inside the first could not be taken for the second's place.
        QCOMPARE(
            documents::officeText(made.readAll()),
            QStringLiteral("Ходатайство\nДело %1, {{Печать}}\nСудье Алексеевой Н. В. от %2").arg(number, plaintiff));
    }

    // "Удалить" says the document goes into the case's bin; "Корзина…"
    // lists it and puts it back, and "Удалить навсегда" after a Yes removes
    // it with its content.
    void recycleBin() {
        // Deletes the file twice: the first time it is restored from the bin, the second time it
        // is purged, with the same GUID followed throughout.
        PanelWithFile p(m_dir.path(), QStringLiteral("Опись.txt"), "опись вложения");
        DocumentsPanel &panel = *p.panel;
        ui::dlg::testing::queueMessageAnswer(QMessageBox::Yes);
        panel.action(QStringLiteral("documentDelete"))->trigger();
        QVERIFY(!names(panel.list()).contains(QStringLiteral("Опись.txt")));
        const QStringList asked = ui::dlg::testing::takeShownMessages();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].contains(QStringLiteral("корзине дела")), qPrintable(asked[0]));

        // Queued now, run when the bin opens through the action below. Restoring empties the bin's
        // list while the dialog is still open.
        ui::testing::queue<TDocumentBinFrm>([](TDocumentBinFrm &bin) {
            QCOMPARE(bin.list()->topLevelItemCount(), 1);
            QCOMPARE(bin.list()->topLevelItem(0)->text(0), QStringLiteral("Опись.txt"));
            QVERIFY(!bin.list()->topLevelItem(0)->text(2).isEmpty());
            // The button is found by its object name, so renaming it in the dialog gives a null
            // pointer here.
            bin.findChild<QPushButton *>(QStringLiteral("binRestore"))->click();
            QCOMPARE(bin.list()->topLevelItemCount(), 0);
        });
        panel.action(QStringLiteral("documentBin"))->trigger();
        QVERIFY(names(panel.list()).contains(QStringLiteral("Опись.txt")));
        // Read by the GUID noted before the deletion: restoring brings back the same document with
        // its content, not a new one.
        QCOMPARE(contentOf(p.f.dm.Con(), p.guid), QByteArray("опись вложения"));

        // Selected again, because the row went away with the deletion and a restored one need not
        // be current.
        select(panel, QStringLiteral("Опись.txt"));
        ui::dlg::testing::queueMessageAnswer(QMessageBox::Yes);
        panel.action(QStringLiteral("documentDelete"))->trigger();
        ui::testing::queue<TDocumentBinFrm>([](TDocumentBinFrm &bin) {
            // Purging asks a question of its own, so its answer is queued right before the click,
            // after the one for the deletion has been used.
            ui::dlg::testing::queueMessageAnswer(QMessageBox::Yes);
            bin.findChild<QPushButton *>(QStringLiteral("binPurge"))->click();
            QCOMPARE(bin.list()->topLevelItemCount(), 0);
        });
        panel.action(QStringLiteral("documentBin"))->trigger();
        QCOMPARE(ui::testing::pendingSteps(), 0);
        // Looks past the list into the table of content parts: none may remain for this GUID. A
        // deletion into the bin would leave the list just as empty.
        QCOMPARE(p.f.db.scalar(QStringLiteral("select count(*) from document_part where Document = ?"), {p.guid})
                     .toLongLong(),
                 0);
        QVERIFY(documents::listDeleted(p.f.dm.Con(), panel.caseGuid()).empty());
    }

    // A copy opened and changed by its application is offered as the
    // document's new version, once per change (the file watcher asks by
    // itself); "Версии…" lists the earlier content and makes it current
    // again.
    void editedCopyBecomesVersion() {
        PanelWithFile p(m_dir.path(), QStringLiteral("Опись.txt"), "первая редакция");
        DocumentsPanel &panel = *p.panel;
        panel.action(QStringLiteral("documentOpen"))->trigger();
        // value(0) gives an empty address when nothing was opened, which the next check reports,
        // whereas indexing an empty list would stop the program.
        const QString copy = desktop::testing::takeOpened().value(0).toLocalFile();
        QVERIFY(!copy.isEmpty());
        // Called directly so that the check happens now, without waiting for the watcher.
        panel.checkOpenedCopies(); // unchanged: nothing asked
        QCOMPARE(ui::dlg::testing::takeShownMessages(), QStringList());

        // An application saving by a new file renamed over the copy.
        write(copy + QStringLiteral(".new"), "вторая редакция");
        // The rename puts a different file under the same path, so the panel must notice a change
        // of the path's content and not just writes to the file it first opened.
        QVERIFY(::rename(QFile::encodeName(copy + QStringLiteral(".new")).constData(),
                         QFile::encodeName(copy).constData()) == 0);
        // Queued after the rename but in time: no events are processed between the two, so the
        // watcher cannot have asked yet.
        ui::dlg::testing::queueMessageAnswer(QMessageBox::Yes);
        // Processes events until the queued answer has been used up, for at most ten seconds. The
        // content is then awaited separately, as it may be stored a moment after the answer.
        QTRY_VERIFY_WITH_TIMEOUT(!ui::dlg::testing::hooked(), 10000);
        QTRY_COMPARE(contentOf(p.f.dm.Con(), p.guid), QByteArray("вторая редакция"));
        const QStringList asked = ui::dlg::testing::takeShownMessages();
        // Exactly one question for one change, even though a replaced file can be reported more
        // than once.
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].contains(QStringLiteral("новую версию")), qPrintable(asked[0]));
        panel.checkOpenedCopies(); // the same content is not offered twice
        QCOMPARE(ui::dlg::testing::takeShownMessages(), QStringList());

        ui::testing::queue<TDocumentVersionsFrm>([](TDocumentVersionsFrm &versions) {
            QCOMPARE(versions.list()->topLevelItemCount(), 1);
            // "первая редакция" has 14 letters of two bytes and a space, 29 bytes. The second text
            // is just as long, so the size cannot tell them apart; the content read after the
            // restore does.
            QCOMPARE(versions.list()->topLevelItem(0)->text(2), QStringLiteral("29 байт"));
            versions.findChild<QPushButton *>(QStringLiteral("versionRestore"))->click();
        });
        // The document must be current, as the action lists the versions of the selected row.
        select(panel, QStringLiteral("Опись.txt"));
        panel.action(QStringLiteral("documentVersions"))->trigger();
        QCOMPARE(ui::testing::pendingSteps(), 0);
        QCOMPARE(contentOf(p.f.dm.Con(), p.guid), QByteArray("первая редакция"));
        // The restore leaves one earlier version in the list, as many as before it.
        QCOMPARE(documents::listVersions(p.f.dm.Con(), p.guid).size(), size_t(1));
    }

    // When no application opens the copy, the person is told why and
    // offered "Сохранить как…"; an opened file says nothing.
    void openFailureOffersSaveAs_data() {
        QTest::addColumn<QString>("script"); // the stand-in for xdg-open; empty: a missing program
        QTest::addColumn<QString>("says");   // empty: nothing shown
        QTest::newRow("opened") << QStringLiteral("exit 0") << QString();
        // The exit code picks the message: 3 must be reported as no application for this kind of
        // file, 4 as an application that failed.
        QTest::newRow("no application") << QStringLiteral("exit 3")
                                        << QStringLiteral("нет приложения, которое открывает файлы «.txt»");
        QTest::newRow("application failed") << QStringLiteral("exit 4") << QStringLiteral("не смогло открыть");
        QTest::newRow("no opener at all") << QString() << QStringLiteral("не удалось запустить");
    }
    void openFailureOffersSaveAs() {
        QFETCH(QString, script);
        QFETCH(QString, says);
        PanelWithFile p(m_dir.path(), QStringLiteral("Опись.txt"), "опись вложения");
        const QString opener = m_dir.filePath(QStringLiteral("opener.sh"));
        // The folder is shared by the rows, so a script from the row before is removed. The row
        // with an empty script relies on this, as its opener must not exist.
        QFile::remove(opener);
        if (!script.isEmpty()) {
            write(opener, "#!/bin/sh\n" + script.toUtf8() + "\n");
            // Without the right to execute, every row with a script would end as an opener that
            // cannot be started.
            QVERIFY(QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        desktop::testing::setOpener(opener);
        // The guard restores the usual opener on every way out, the early return and a failed
        // check included.
        const auto back = qScopeGuard([] { desktop::testing::setOpener({}); });
        const QString saved = m_dir.filePath(QStringLiteral("Сохранённая опись.txt"));
        // A file saved by an earlier row would satisfy the wait below before this row had saved
        // anything.
        QFile::remove(saved);
        // Answers are queued just for the rows that expect a message: Yes to saving the copy, then
        // the path to save it under.
        if (!says.isEmpty()) {
            ui::dlg::testing::queueMessageAnswer(QMessageBox::Yes);
            ui::dlg::testing::queueFileAnswer(saved);
        }
        p.panel->action(QStringLiteral("documentOpen"))->trigger();
        if (says.isEmpty()) {
            // The opener's result arrives later through the event loop. Silence has nothing to
            // wait for, so the test allows a fixed 300 ms for a message that must not come.
            QTest::qWait(300);
            QCOMPARE(ui::dlg::testing::takeShownMessages(), QStringList());
            return;
        }
        // The opener runs on its own, so the saved file appears some time after trigger() has
        // returned.
        QTRY_VERIFY(QFile::exists(saved));
        const QStringList shown = ui::dlg::testing::takeShownMessages();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].contains(says) && shown[0].contains(QStringLiteral("«Опись.txt» не открылся")),
                 qPrintable(shown[0]));
        QFile f(saved);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("опись вложения"));
    }

    // A rename edits the name but keeps the kind: typed without the suffix
    // it gets it back; another kind is refused and the name stays.
    void renameKeepsKind() {
        // Two renames of a .txt: "Решение суда" is stored as "Решение суда.txt", and "Решение
        // суда.pdf" is refused, leaving the stored name as it was.
        PanelWithFile p(m_dir.path(), QStringLiteral("Решение.txt"), "решение");
        DocumentsPanel &panel = *p.panel;
        ui::dlg::testing::setAutoAnswer(true);
        // Setting the item's text stands in for editing it in the list; the panel gets the change
        // through the same signal of the list.
        panel.list()->currentItem()->setText(0, QStringLiteral("Решение суда"));
        QCOMPARE(documents::documentInfo(p.f.dm.Con(), p.guid).fileName, QStringLiteral("Решение суда.txt"));
        // The list may have been filled anew after the rename, so the row is looked up by its
        // stored name.
        select(panel, QStringLiteral("Решение суда.txt"));
        panel.list()->currentItem()->setText(0, QStringLiteral("Решение суда.pdf"));
        QCOMPARE(documents::documentInfo(p.f.dm.Con(), p.guid).fileName, QStringLiteral("Решение суда.txt"));
        // The list must drop the refused text and show the stored name again, not just keep the
        // database right.
        QVERIFY(names(panel.list()).contains(QStringLiteral("Решение суда.txt")));
        const QStringList shown = ui::dlg::testing::takeShownMessages();
        // A single message for two renames: adding the missing suffix is done silently, and just
        // the change of kind is reported.
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].contains(QStringLiteral("должно оканчиваться на .txt")), qPrintable(shown[0]));
    }

    // Templates are managed where they are chosen: a name taken is refused
    // and the list shows the stored one again; "Поля…" lists the
    // placeholders with their meaning; "Удалить" after a Yes removes one.
    void manageTemplates() {
        vdtest::DataModuleFixture f(vdtest::TempDb::Demo);
        f.connect();
        // The template has one known field and one unknown, so that the list of fields shows both
        // kinds of line.
        const QString guid =
            documents::addTemplate(f.dm.Con(), QStringLiteral("Иск"), QStringLiteral("Иск.docx"),
                                   documents::makeDocx(QStringLiteral("{{Суд}}"), {QStringLiteral("{{Печать}}")}));
        documents::addTemplate(f.dm.Con(), QStringLiteral("Доверенность"), QStringLiteral("Доверенность.docx"),
                               documents::makeDocx(QStringLiteral("ДОВЕРЕННОСТЬ"), {}));
        TTemplateFrm picker;
        picker.attach(&f.dm);
        ui::testing::queue<TTemplateFrm>([&](TTemplateFrm &d) {
            // Lets messages without a queued answer pass by themselves; the deletion still gets an
            // explicit Yes below.
            ui::dlg::testing::setAutoAnswer(true);
            QListWidgetItem *item = nullptr;
            for (int i = 0; i < d.list()->count(); ++i)
                if (d.list()->item(i)->text() == QStringLiteral("Иск"))
                    item = d.list()->item(i);
            QVERIFY(item);
            d.list()->setCurrentItem(item);
            // Differs from the other template's name by the case of one letter, so the check for a
            // name already taken must ignore case.
            item->setText(QStringLiteral("доверенность"));
            // Waited for, because the list may be filled again after the edit has been handled.
            // The same template must stay chosen, as the buttons below act on it.
            QTRY_VERIFY(d.chosenGuid() == guid && d.chosenName() == QStringLiteral("Иск"));
            d.findChild<QPushButton *>(QStringLiteral("templateFields"))->click();
            ui::dlg::testing::queueMessageAnswer(QMessageBox::Yes);
            d.findChild<QPushButton *>(QStringLiteral("templateDelete"))->click();
        });
        picker.exec();
        const QStringList shown = ui::dlg::testing::takeShownMessages();
        // One message per step, in order: the refused name, the list of fields, the question
        // before deleting. The indexes below rely on it.
        QCOMPARE(shown.size(), 3);
        QVERIFY2(shown[0].contains(QStringLiteral("уже есть")), qPrintable(shown[0]));
        QVERIFY2(shown[1].contains(QStringLiteral("{{Суд}} — наименование суда")) &&
                     shown[1].contains(QStringLiteral("{{Печать}} — неизвестное поле")),
                 qPrintable(shown[1]));
        // A deleted template cannot be found any more: the lookup throws an Error instead of
        // returning an empty result.
        QVERIFY_THROWS_EXCEPTION(Error, documents::findTemplate(f.dm.Con(), guid));
    }

    // Two workstations of one server: a document the other adds appears in
    // this one's list after the live refresh, without a command here.
    void listedOnTheOtherWorkstation() {
        vdtest::PgServer server;
        QVERIFY2(server.error().isEmpty(), qPrintable(server.error()));
        const QString uri = server.createPracticeDatabase(QStringLiteral("docs"), QDate(2026, 12, 15));
        // The data module is set up by hand, with the server's address as its database path, in
        // place of the fixture on a demo file used elsewhere.
        TDM dm;
        dm.setDatabasePath(uri);
        dm.DataModuleCreate();
        CasesPage page;
        page.attach(&dm);
        DocumentsPanel &panel = *page.documentsPanel();
        QVERIFY(!panel.caseGuid().isEmpty());
        // The list starts empty, so the file seen at the end can come from nowhere but the other
        // connection.
        QCOMPARE(panel.list()->topLevelItemCount(), 0);

        // A second connection in the same process plays the other workstation; it shares nothing
        // with the panel except the database.
        Database other;
        other.open(uri);
        QBuffer in;
        in.setData("скан");
        in.open(QIODevice::ReadOnly);
        documents::addDocument(other, {panel.caseGuid(), QStringLiteral("Скан.jpg"), {}}, in, in.size());
        // The wait keeps the event loop running, which the live refresh needs; a plain comparison
        // here would come too early.
        QTRY_COMPARE(names(panel.list()), QStringList{QStringLiteral("Скан.jpg")});
    }
};

// Creates the QApplication without which no widget can be built.
QTEST_MAIN(TestDocumentsPanel)
#include "test_documentspanel.moc"
