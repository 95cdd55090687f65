// "Документы" of a case driven as the user does: files added, listed,
// opened as private copies, deleted after the question, a PDF previewed and
// found by its text, a document made from a template, and a document added
// on another workstation of a server listed after the live refresh.
#include "cases/casespage.h"
#include "cases/frmjob.h"
#include "data/changelog.h"
#include "data/datamodule.h"
#include "data/documentstore.h"
#include "data/seed.h"
#include "data/upgrade.h"
#include "documents/core/officefile.h"
#include "documents/documentspanel.h"
#include "platform/desktop.h"
#include "support/dmfixture.h"
#include "support/pgserver.h"
#include "widgets/dialogs.h"
#include "widgets/modaldialog.h"

#include <QBuffer>
#include <QFile>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <sys/stat.h>

using namespace vd;

namespace {

void write(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A PDF of two pages with a line of text each.
void writePdf(const QString &path) {
    QPdfWriter pdf(path);
    QPainter p(&pdf);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
    p.drawText(400, 800, QStringLiteral("Решение суда по делу"));
    pdf.newPage();
    p.drawText(400, 800, QStringLiteral("Вторая страница"));
}

QStringList names(const QTreeWidget *list) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0);
    return out;
}

void select(DocumentsPanel &panel, const QString &name) {
    for (int i = 0; i < panel.list()->topLevelItemCount(); ++i)
        if (panel.list()->topLevelItem(i)->text(0) == name) {
            panel.list()->setCurrentItem(panel.list()->topLevelItem(i));
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no %1").arg(name)));
}

} // namespace

class TestDocumentsPanel : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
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
        QCOMPARE(panel.caseGuid(), caseGuid);
        QVERIFY(panel.action(QStringLiteral("documentFromTemplate")));
        QCOMPARE(panel.action(QStringLiteral("documentFromTemplate"))->text(),
                 QStringLiteral("Создать документ по шаблону…"));

        write(m_dir.filePath(QStringLiteral("Опись.txt")), "опись вложения");
        writePdf(m_dir.filePath(QStringLiteral("Решение.pdf")));
        ui::dlg::testing::queueFileAnswer(m_dir.filePath(QStringLiteral("Опись.txt")) + QLatin1Char('\n') +
                                          m_dir.filePath(QStringLiteral("Решение.pdf")));
        panel.action(QStringLiteral("documentAdd"))->trigger();
        QCOMPARE(names(panel.list()), (QStringList{QStringLiteral("Опись.txt"), QStringLiteral("Решение.pdf")}));
        QCOMPARE(panel.list()->topLevelItem(0)->text(1), QStringLiteral("27 байт"));
        // The PDF's text is kept for search.
        QVERIFY(f.db.scalar(QStringLiteral("select Text from document where FileName = 'Решение.pdf'"))
                    .toString()
                    .contains(QStringLiteral("Решение суда по делу")));

        // The PDF shows its pages beside the list; a text file shows none.
        select(panel, QStringLiteral("Решение.pdf"));
        QVERIFY(!panel.preview()->parentWidget()->isHidden());
        QCOMPARE(panel.previewDocument()->pageCount(), 2);
        select(panel, QStringLiteral("Опись.txt"));
        QVERIFY(panel.preview()->parentWidget()->isHidden());

        panel.action(QStringLiteral("documentOpen"))->trigger();
        const QList<QUrl> opened = desktop::testing::takeOpened();
        QCOMPARE(opened.size(), 1);
        const QString copy = opened[0].toLocalFile();
        QCOMPARE(QFileInfo(copy).fileName(), QStringLiteral("Опись.txt"));
        QFile c(copy);
        QVERIFY(c.open(QIODevice::ReadOnly));
        QCOMPARE(c.readAll(), QByteArray("опись вложения"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(copy).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
        QCOMPARE(::stat(QFile::encodeName(QFileInfo(copy).absolutePath()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);

        // "Нет" keeps it, "Да" deletes it and the history records it.
        const QString guid = panel.currentGuid();
        ui::dlg::testing::queueMessageAnswer(QMessageBox::No);
        panel.action(QStringLiteral("documentDelete"))->trigger();
        QCOMPARE(panel.list()->topLevelItemCount(), 2);
        ui::dlg::testing::queueMessageAnswer(QMessageBox::Yes);
        panel.action(QStringLiteral("documentDelete"))->trigger();
        QCOMPARE(names(panel.list()), QStringList{QStringLiteral("Решение.pdf")});
        QCOMPARE(changelog::historyOf(f.dm.Con(), QStringLiteral("document"), guid).front().action,
                 changelog::Action::Delete);

        // Another case shows its own (none).
        f.dm.qJob_ex->next();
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
        const QStringList three{QStringLiteral("Иск.txt"), QStringLiteral("Доверенность.txt"),
                                QStringLiteral("Квитанция.txt")};
        QStringList sorted = three;
        sorted.sort();
        const QList<QUrl> web{QUrl(QStringLiteral("https://example.org/a.pdf"))};
        QTest::newRow("several files") << three << QList<QUrl>{} << QString() << true << sorted;
        QTest::newRow("one file") << QStringList{QStringLiteral("Опись.txt")} << QList<QUrl>{} << QString() << true
                                  << QStringList{QStringLiteral("Опись.txt")};
        QTest::newRow("plain text") << QStringList{} << QList<QUrl>{} << QStringLiteral("/etc/hostname") << false
                                    << QStringList{};
        QTest::newRow("a web address") << QStringList{} << web << QString() << false << QStringList{};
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
        const QStringList before = names(panel.list());
        QTemporaryDir dir;
        QList<QUrl> urls;
        for (const QString &name : files) {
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
        enter.setAccepted(false);
        QApplication::sendEvent(&panel, &enter);
        QCOMPARE(enter.isAccepted(), accepted);
        if (accepted) {
            QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            drop.setAccepted(false);
            QApplication::sendEvent(&panel, &drop);
            QVERIFY(drop.isAccepted());
        }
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
        documents::addTemplate(f.dm.Con(), QStringLiteral("Ходатайство"), QStringLiteral("Ходатайство.docx"),
                               documents::makeDocx(QStringLiteral("Ходатайство"),
                                                   {QStringLiteral("Дело {{Номер дела у юриста}}, {{Печать}}")}));
        TJobFrm editor;
        editor.attach(&f.dm);
        QTabWidget *tabs = editor.pages();
        QCOMPARE(tabs->tabText(tabs->count() - 1), QStringLiteral("Документы"));
        ui::testing::queue<TJobFrm>([&](TJobFrm &job) {
            DocumentsPanel &panel = *job.documentsPanel();
            ui::testing::queue<TTemplateFrm>(
                [](TTemplateFrm &picker) {
                    QCOMPARE(picker.list()->count(), 1);
                    QCOMPARE(picker.chosenName(), QStringLiteral("Ходатайство"));
                },
                QDialog::Accepted);
            ui::dlg::testing::queueMessageAnswer(QMessageBox::Ok);
            panel.action(QStringLiteral("documentFromTemplate"))->trigger();
            QCOMPARE(panel.list()->topLevelItemCount(), 1);
            QVERIFY(panel.list()->topLevelItem(0)->text(0).startsWith(QStringLiteral("Ходатайство — ")));
        });
        editor.exec();
        QCOMPARE(ui::testing::pendingSteps(), 0);
        const QStringList shown = ui::dlg::testing::takeShownMessages();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].contains(QStringLiteral("{{Печать}}")), qPrintable(shown[0]));
        const QList<QUrl> opened = desktop::testing::takeOpened();
        QCOMPARE(opened.size(), 1);
        QFile made(opened[0].toLocalFile());
        QVERIFY(made.open(QIODevice::ReadOnly));
        QCOMPARE(documents::officeText(made.readAll()), QStringLiteral("Ходатайство\nДело %1, {{Печать}}").arg(number));
    }

    // Two workstations of one server: a document the other adds appears in
    // this one's list after the live refresh, without a command here.
    void listedOnTheOtherWorkstation() {
        vdtest::PgServer server;
        QVERIFY2(server.error().isEmpty(), qPrintable(server.error()));
        const QString uri = server.createPracticeDatabase(QStringLiteral("docs"), QDate(2026, 12, 15));
        TDM dm;
        dm.setDatabasePath(uri);
        dm.DataModuleCreate();
        CasesPage page;
        page.attach(&dm);
        DocumentsPanel &panel = *page.documentsPanel();
        QVERIFY(!panel.caseGuid().isEmpty());
        QCOMPARE(panel.list()->topLevelItemCount(), 0);

        Database other;
        other.open(uri);
        QBuffer in;
        in.setData("скан");
        in.open(QIODevice::ReadOnly);
        documents::addDocument(other, {panel.caseGuid(), QStringLiteral("Скан.jpg"), {}}, in, in.size());
        QTRY_COMPARE(names(panel.list()), QStringList{QStringLiteral("Скан.jpg")});
    }
};

QTEST_MAIN(TestDocumentsPanel)
#include "test_documentspanel.moc"
