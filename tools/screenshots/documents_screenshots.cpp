// Pictures of the documents of a case on demo data, for the documentation:
// documents_screenshots <output folder> (documents-*.png). Run on a display
// (Xvfb).
#include "cases/casespage.h"
#include "cases/frmjob.h"
#include "data/datamodule.h"
#include "data/documentbin.h"
#include "data/documentstore.h"
#include "documents/core/casevalues.h"
#include "documents/core/demotemplates.h"
#include "documents/core/officefile.h"
#include "documents/core/pdfconvert.h"
#include "documents/documentspanel.h"
#include "platform/atomicfile.h"
#include "support/testdb.h"
#include "widgets/modaldialog.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

using namespace vd;

namespace {

// Builds a set of documents for one case and pictures the places where a user meets them. A
// generated PDF, one filled document per demo template and a dummy scan are stored first; the
// panel, the recycle bin, the value form and the editor's tab then read them through the same data
// module. Later steps depend on earlier ones: the bin shows what was deleted from the panel. g_out
// is set in main before any picture is saved.
QString g_out;

// Makes more event rounds than one repaint needs, to give the preview time to draw. A file that
// cannot be written ends the run.
void save(QWidget *w, const QString &name) {
    w->activateWindow();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    const QString path = QDir(g_out).filePath(QStringLiteral("documents-%1.png").arg(name));
    if (!w->grab().save(path))
        qFatal("cannot write %s", qPrintable(path));
}

// Wraps the bytes in a read-only buffer because addDocument takes a device, along with the size it
// should expect.
void store(Database &db, const QString &caseGuid, const QString &name, const QByteArray &bytes) {
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    documents::addDocument(db, {caseGuid, name, {}}, in, bytes.size());
}

// A two-page ruling of the court, as a scan would come.
QByteArray ruling(const QString &number) {
    // The PDF is needed only as bytes, so it is written to a folder that disappears when the
    // function returns.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.pdf"));
    {
        // The block matters: the painter is destroyed first and then the writer, which completes
        // the file before it is read back.
        QPdfWriter pdf(path);
        pdf.setTitle(QStringLiteral("Определение"));
        QPainter p(&pdf);
        QFont title(QStringLiteral("DejaVu Serif"), 16, QFont::Bold);
        QFont body(QStringLiteral("DejaVu Serif"), 11);
        // QPdfWriter works at 1200 units per inch by default, so 600 is a margin of half an inch,
        // and 1200 takes off both sides.
        const QRect page(600, 600, pdf.width() - 1200, pdf.height() - 1200);
        p.setFont(title);
        p.drawText(page, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("ОПРЕДЕЛЕНИЕ\nо принятии искового заявления"));
        p.setFont(body);
        // The body starts 1400 units lower than the heading, which leaves room for its two lines.
        p.drawText(page.adjusted(0, 1400, 0, 0), Qt::TextWordWrap,
                   QStringLiteral("Дело № %1\n\nСудья, рассмотрев исковое заявление и приложенные к нему документы, "
                                  "установил, что заявление подано с соблюдением требований статей 131 и 132 "
                                  "Гражданского процессуального кодекса Российской Федерации.\n\nОпределил: "
                                  "принять исковое заявление к производству суда и возбудить гражданское дело; "
                                  "провести подготовку дела к судебному разбирательству.")
                       .arg(number));
        pdf.newPage();
        p.drawText(page, Qt::TextWordWrap,
                   QStringLiteral("Разъяснить сторонам их процессуальные права и обязанности.\n\nСудья"));
    }
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vendrake"));
    QApplication::setFont(QFont(QStringLiteral("Tahoma"), 8));
    g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(g_out);

    vdtest::TempDb db(vdtest::TempDb::Demo);
    // Has to precede the listTemplates loop, which makes one document from every template it
    // finds.
    documents::addDemoTemplates(db.raw());
    TDM dm;
    dm.setDatabasePath(db.path());
    dm.DataModuleCreate();
    Database &con = dm.Con();
    // Takes whichever case is current after the data module has opened; the number printed in the
    // ruling comes from the same row.
    const QString caseGuid = dm.qJob_ex->text(QStringLiteral("GUID"));
    const QString number = dm.qJob_ex->text(QStringLiteral("NumJob"));
    store(con, caseGuid, QStringLiteral("Определение о принятии иска.pdf"), ruling(number));
    for (const documents::TemplateInfo &t : documents::listTemplates(con)) {
        const documents::FillResult r = documents::fillTemplate(
            documents::templateContent(con, t.guid), documents::caseValues(con, caseGuid, QDate::currentDate()));
        store(con, caseGuid, QStringLiteral("%1 — %2.docx").arg(t.name, documents::caseFileStem(con, caseGuid)),
              r.file);
    }
    // The content is 421888 bytes of filler, not an image. It gives the list a name and a
    // believable size, so this item should not be the one previewed.
    store(con, caseGuid, QStringLiteral("Скан паспорта клиента.jpg"), QByteArray(412 * 1024, 'x'));

    CasesPage cases;
    cases.attach(&dm);
    cases.resize(1280, 640);
    // QSplitter treats these as weights when they do not add up to its real size, so the second
    // part gets about 72 percent.
    cases.splitter()->setSizes({180, 460});
    cases.show();
    DocumentsPanel &panel = *cases.documentsPanel();
    // The first item is a fallback. The loop then selects a PDF if there is one, and with several
    // the last wins because it does not stop at a match.
    panel.list()->setCurrentItem(panel.list()->topLevelItem(0));
    for (int i = 0; i < panel.list()->topLevelItemCount(); ++i)
        if (panel.list()->topLevelItem(i)->text(0).endsWith(QLatin1String(".pdf")))
            panel.list()->setCurrentItem(panel.list()->topLevelItem(i));
    save(&cases, QStringLiteral("page-pdf-preview"));
    cases.hide();

    // The recycle bin with two deleted documents.
    for (int i = panel.list()->topLevelItemCount() - 1; i >= 0; --i) {
        // The visible name decides what is deleted, but the key passed on comes from the item's
        // user data.
        const QString name = panel.list()->topLevelItem(i)->text(0);
        if (name.startsWith(QStringLiteral("Скан")) || name.startsWith(QStringLiteral("Доверенность")))
            documents::deleteDocument(con, panel.list()->topLevelItem(i)->data(0, Qt::UserRole).toString());
    }
    // The deletions went straight to the database, so the panel has to read its list again.
    panel.reload();
    TDocumentBinFrm bin;
    bin.attach(&dm, caseGuid);
    ui::testing::queue<TDocumentBinFrm>([](TDocumentBinFrm &f) {
        f.show();
        save(&f, QStringLiteral("recycle-bin"));
    });
    // Runs the handler queued just before; queued later, it would come too late for this dialog.
    bin.exec();

    // The values a template takes, checked before the document is made.
    const QByteArray claim =
        documents::templateContent(con, documents::findTemplate(con, QStringLiteral("Исковое заявление")).guid);
    TFillValuesFrm values;
    // Pairs the fields found in the template with the values of the case, the same values used to
    // fill the documents above.
    values.setValues(documents::templateFields(claim), documents::caseValues(con, caseGuid, QDate::currentDate()));
    ui::testing::queue<TFillValuesFrm>([](TFillValuesFrm &f) {
        f.resize(720, 560);
        f.show();
        save(&f, QStringLiteral("fill-values"));
    });
    values.exec();

    // A demo claim filled for the case, as LibreOffice prints it.
    if (!documents::sofficeProgram().isEmpty()) {
        // This part runs only where LibreOffice is found; elsewhere documents-filled-claim.png is
        // not made and the rest goes on. The folder holds both the DOCX and the PDF until the page
        // has been rendered.
        QTemporaryDir work;
        const QString docx = work.filePath(QStringLiteral("Исковое заявление.docx"));
        platform::writeFileAtomically(
            docx, documents::fillTemplate(claim, documents::caseValues(con, caseGuid, QDate::currentDate())).file);
        const QString pdfPath = work.filePath(QStringLiteral("claim.pdf"));
        platform::writeFileAtomically(pdfPath, documents::convertToPdf(docx));
        QPdfDocument pdf;
        pdf.load(pdfPath);
        // Page 0 is the first page. 900 by 1273 keeps the proportions of A4, as 900 × 297 / 210 is
        // about 1273.
        const QImage page = pdf.render(0, QSize(900, 1273));
        page.save(QDir(g_out).filePath(QStringLiteral("documents-filled-claim.png")));
    }

    TJobFrm job;
    job.attach(&dm);
    ui::testing::queue<TJobFrm>([](TJobFrm &f) {
        // The documents tab is reached as the last one, so a tab added after it would change this
        // picture.
        f.pages()->setCurrentIndex(f.pages()->count() - 1);
        f.resize(980, 520);
        f.show();
        save(&f, QStringLiteral("editor-tab"));
    });
    // The form is run with the record in edit mode, and cancel() afterwards drops whatever it
    // changed.
    dm.qJob_ex->edit();
    job.exec();
    dm.qJob_ex->cancel();
    return 0;
}
