// Shows the grid kit over the demo practice and saves pictures of it:
//   kit_demo <folder>    writes kit-*.png into the folder and exits
//   kit_demo             shows the window
#include "data/dataset.h"
#include "support/gridcolumns.h"
#include "support/testdb.h"
#include "widgets/datagrid.h"
#include "widgets/gridprinter.h"
#include "widgets/verticalgrid.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QPainter>
#include <QSplitter>
#include <QTableView>
#include <QTimer>

using namespace vd;
using namespace vd::ui;

namespace {

// Fields of the row that are not parameters, such as the items of a drop-down, are set by the
// caller on the returned copy.
VGridRow vrow(const QString &name, const QString &caption, const QString &field, EditorKind kind,
              const QString &category = {}) {
    VGridRow r;
    r.name = name;
    r.caption = caption;
    r.field = field;
    r.kind = kind;
    r.category = category;
    return r;
}

// Draws a 16 by 16 pennant: a grey pole and a triangle in the given colour. It needs a running
// QApplication, because it paints on a QPixmap.
QIcon flag(const QColor &color) {
    QPixmap pm(16, 16);
    // A new pixmap has undefined contents, so it is cleared first; otherwise the area around the
    // flag could show garbage.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.drawLine(QPointF(4, 2), QPointF(4, 15));
    // Without a pen the triangle gets no outline and consists of the fill colour alone.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(QPolygonF() << QPointF(4.5, 2) << QPointF(14, 5) << QPointF(4.5, 9));
    return QIcon(pm);
}

} // namespace

int main(int argc, char **argv) {
    // Comes before every widget and pixmap below, since Qt cannot create them without an
    // application object.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vendrake"));
    // The objects in main() are destroyed in reverse order: the grids go before the datasets they
    // show, the datasets before the connection, and the database last.
    vdtest::TempDb db(vdtest::TempDb::Demo);
    Database con;
    con.open(db.path());

    Dataset qMain(QStringLiteral("qMain"), &con);
    qMain.setSql(QStringLiteral("select * from main"));
    qMain.setUpdateTable(QStringLiteral("main"));
    qMain.open();
    Dataset qTask(QStringLiteral("qTask"), &con);
    qTask.setSql(QStringLiteral("select * from task"));
    qTask.setUpdateTable(QStringLiteral("task"));
    qTask.open();
    Dataset qJob(QStringLiteral("qJob_ex"), &con);
    qJob.setSql(QStringLiteral("select * from job_ex"));
    qJob.setUpdateTable(QStringLiteral("job_ex"));
    qJob.open();

    // The payments grid.
    DataGrid payments;
    payments.setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    // Column names are the grid's name followed by the field name, for example
    // "cxGrid1DBTableView1GUID". The status column is the exception: it ends in "Column1" but
    // shows StatusPayment.
    const QString p = QStringLiteral("cxGrid1DBTableView1");
    payments.addColumn(vdtest::column(p + QStringLiteral("GUID"), QStringLiteral("GUID"), QString(), 64, false, false));
    payments.addColumn(vdtest::column(p + QStringLiteral("DatePayment"), QStringLiteral("DatePayment"),
                                      QStringLiteral("Дата оплаты"), 65));
    payments.addColumn(vdtest::column(p + QStringLiteral("TypePayment"), QStringLiteral("TypePayment"),
                                      QStringLiteral("Тип платежного документа"), 40));
    payments.addColumn(vdtest::column(p + QStringLiteral("ClientPayment"), QStringLiteral("ClientPayment"),
                                      QStringLiteral("Плательщик"), 80));
    payments.addColumn(vdtest::column(p + QStringLiteral("SubjectPayment"), QStringLiteral("SubjectPayment"),
                                      QStringLiteral("Предмет платежа"), 72));
    payments.addColumn(
        vdtest::column(p + QStringLiteral("Lawyer"), QStringLiteral("Lawyer"), QStringLiteral("Юрист"), 94));
    payments.addColumn(vdtest::column(p + QStringLiteral("SummaPayment"), QStringLiteral("SummaPayment"),
                                      QStringLiteral("Сумма платежа"), 44));
    GridColumn notes =
        vdtest::column(p + QStringLiteral("Notes"), QStringLiteral("Notes"), QStringLiteral("Заметки"), 42);
    // Set before addColumn(), so the grid receives the column with its final kind.
    notes.kind = ColumnKind::Memo;
    payments.addColumn(notes);
    payments.addColumn(vdtest::column(p + QStringLiteral("Column1"), QStringLiteral("StatusPayment"),
                                      QStringLiteral("Статус платежа"), 51));
    payments.setReadOnly(true);
    payments.setAlternateRowStyles(true);
    payments.setColumnChooserEnabled(true);
    payments.setFooterSum(QStringLiteral("SummaPayment"));
    payments.setNavigatorVisible(true);
    // Bound once the columns and options are in place.
    payments.setDataset(&qMain);
    payments.resize(920, 420);
    // The payment editor further down is bound to the same dataset, so it shows the row chosen
    // here.
    qMain.setCurrentRow(3);

    // The all-tasks grid: flags, hours and minutes, the drawn "Привязка".
    DataGrid tasks;
    const QString t = QStringLiteral("cxGrid7DBTableView1");
    tasks.addColumn(vdtest::column(t + QStringLiteral("GUID"), QStringLiteral("GUID"), QString(), 64, false, false));
    GridColumn done = vdtest::column(t + QStringLiteral("TaskComplite"), QStringLiteral("TaskComplite"),
                                     QStringLiteral("Выполнение"), 65);
    done.kind = ColumnKind::Image;
    // Pairs a stored text with its picture: red for a task not done, green for one that is done.
    done.images = {{QStringLiteral("Невыполнено"), flag(QColor(210, 40, 40))},
                   {QStringLiteral("Выполнено"), flag(QColor(40, 160, 60))}};
    tasks.addColumn(done);
    tasks.addColumn(
        vdtest::column(t + QStringLiteral("TaskDate"), QStringLiteral("TaskDate"), QStringLiteral("Дата"), 109));
    GridColumn hm =
        vdtest::column(t + QStringLiteral("TaskTime"), QStringLiteral("TaskTime"), QStringLiteral("Время"), 137);
    hm.kind = ColumnKind::TimeHM;
    tasks.addColumn(hm);
    tasks.addColumn(
        vdtest::column(t + QStringLiteral("TaskType"), QStringLiteral("TaskType"), QStringLiteral("Задача"), 201));
    tasks.addColumn(vdtest::column(t + QStringLiteral("TaskResult"), QStringLiteral("TaskResult"),
                                   QStringLiteral("Результат"), 204));
    tasks.addColumn(
        vdtest::column(t + QStringLiteral("Job_fer"), QStringLiteral("Job_fer"), QStringLiteral("Привязка"), 64));
    // Turns the link field into a yes or no text. NULL, empty and blank values all trim to nothing
    // and give " Нет"; anything else gives " Есть". The leading space keeps the drawn text off the
    // cell's left edge.
    auto bound = [](const QVariant &v) {
        return v.toString().trimmed().isEmpty() ? QStringLiteral(" Нет") : QStringLiteral(" Есть");
    };
    // Only Job_fer gets a text of its own; for the other columns the hook returns a null string.
    tasks.setDisplayTextHook([bound](const GridColumn &c, const QVariant &v) {
        return c.field == QStringLiteral("Job_fer") ? bound(v) : QString();
    });
    // Paints the Job_fer cells itself and reports true; for other columns it returns false before
    // touching the painter.
    tasks.setCustomDrawCell(
        [bound](QPainter *pa, const QStyleOptionViewItem &opt, const QModelIndex &idx, const GridColumn &c) {
            if (c.field != QStringLiteral("Job_fer"))
                return false;
            // The background goes first, since the text is drawn straight over whatever the cell
            // holds.
            pa->fillRect(opt.rect, opt.backgroundBrush);
            // Reads the raw value through EditRole. A text that had already been through bound()
            // would break this: " Нет" is not blank, so a second pass would turn it into " Есть".
            // Flags of 0 place the text at the top left.
            pa->drawText(opt.rect, 0, bound(idx.data(Qt::EditRole)));
            return true;
        });
    tasks.setReadOnly(true);
    tasks.setRowIndicator(true);
    tasks.setGroupByBoxVisible(true);
    tasks.setColumnChooserEnabled(true);
    tasks.setAlternateRowStyles(true);
    tasks.setDataset(&qTask);
    // Groups by the field behind the flag column, so finished and unfinished tasks stand apart.
    tasks.groupBy(QStringLiteral("TaskComplite"));
    tasks.resize(920, 360);

    // The payment editor's rows and the case editor's first rows.
    QWidget editors;
    auto *lay = new QHBoxLayout(&editors);
    // Both vertical grids are declared after editors, and must stay so. addWidget() makes them its
    // children, and being destroyed first they leave their parent in time; in the other order
    // editors would try to delete objects that live on the stack.
    VerticalGrid payment;
    payment.setCaptionWidth(208);
    payment.addRow(vrow(QStringLiteral("cxDBVerticalGrid1DatePayment"), QStringLiteral("Дата оплаты"),
                        QStringLiteral("DatePayment"), EditorKind::Date));
    VGridRow type = vrow(QStringLiteral("cxDBVerticalGrid1TypePayment"), QStringLiteral("Тип платежного документа"),
                         QStringLiteral("TypePayment"), EditorKind::DropDown);
    // The choices offered in the list; they are set before the row is added.
    type.items = QStringList{QStringLiteral("Платежное поручение"), QStringLiteral("Квитанция")};
    payment.addRow(type);
    payment.addRow(vrow(QStringLiteral("cxDBVerticalGrid1SummaPayment"), QStringLiteral("Сумма платежа"),
                        QStringLiteral("SummaPayment"), EditorKind::Number));
    payment.addRow(vrow(QStringLiteral("cxDBVerticalGrid1ClientPayment"), QStringLiteral("Плательщик"),
                        QStringLiteral("ClientPayment"), EditorKind::ButtonEdit));
    payment.addRow(vrow(QStringLiteral("cxDBVerticalGrid1SubjectPayment"), QStringLiteral("Предмет платежа"),
                        QStringLiteral("SubjectPayment"), EditorKind::Text));
    payment.addRow(vrow(QStringLiteral("cxDBVerticalGrid1Lawyer"), QStringLiteral("Юрист"), QStringLiteral("Lawyer"),
                        EditorKind::ButtonEdit));
    payment.addRow(vrow(QStringLiteral("cxDBVerticalGrid1DBEditorRow1"), QStringLiteral("Статус платежа"),
                        QStringLiteral("StatusPayment"), EditorKind::DropDown));
    payment.setDataset(&qMain);
    VerticalGrid job;
    job.setCaptionWidth(278);
    job.addRow(vrow(QStringLiteral("r1"), QStringLiteral("Истец"), QStringLiteral("PlaintiffName"), EditorKind::Text));
    job.addRow(
        vrow(QStringLiteral("r2"), QStringLiteral("Ответчик"), QStringLiteral("RespondentName"), EditorKind::Text));
    job.addRow(vrow(QStringLiteral("r4"), QStringLiteral("Суть иска"), QStringLiteral("ISK_Core"), EditorKind::Memo));
    job.addRow(vrow(QStringLiteral("r5"), QStringLiteral("Цена иска"), QStringLiteral("ISK_Summ"), EditorKind::Number));
    job.addCategory(QStringLiteral("cat7"), QStringLiteral("Судебные органы"));
    // The last argument must match the name given to addCategory() above, which is what puts the
    // row under that heading.
    job.addRow(vrow(QStringLiteral("r71"), QStringLiteral("Наименование суда"), QStringLiteral("JudgementName"),
                    EditorKind::Text, QStringLiteral("cat7")));
    job.addRow(vrow(QStringLiteral("r74"), QStringLiteral("Судья"), QStringLiteral("Judge"), EditorKind::Text,
                    QStringLiteral("cat7")));
    job.addRow(vrow(QStringLiteral("r711"), QStringLiteral("Дата подачи иска"), QStringLiteral("ISK_date"),
                    EditorKind::Date, QStringLiteral("cat7")));
    // No row names this category, so it shows as a heading alone.
    job.addCategory(QStringLiteral("cat35"), QStringLiteral("Оплата работы юриста"));
    job.setDataset(&qJob);
    // Equal stretch factors share the width evenly between the two editors.
    lay->addWidget(&payment, 1);
    lay->addWidget(&job, 1);
    editors.resize(920, 330);

    // Without a folder the three windows stay open until the user closes them, and nothing is
    // written.
    if (argc < 2) {
        payments.show();
        tasks.show();
        editors.show();
        return QApplication::exec();
    }
    // Command line arguments arrive in the local 8-bit encoding, so a folder name with Cyrillic
    // letters needs this conversion.
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // Creates missing parent folders too, and does no harm when the folder already exists.
    QDir().mkpath(out.path());
    // The casts give the braced list a single element type, which the loop needs to deduce it;
    // &editors is a QWidget pointer already.
    for (QWidget *w : {static_cast<QWidget *>(&payments), static_cast<QWidget *>(&tasks), &editors})
        w->show();
    // The timer can fire only once exec() below is running. The 300 ms let the event loop lay out
    // and paint the shown windows before they are grabbed. Capturing by reference works because
    // main() is still inside exec() at that point.
    QTimer::singleShot(300, [&] {
        payments.grab().save(out.filePath(QStringLiteral("kit-payments.png")));
        tasks.grab().save(out.filePath(QStringLiteral("kit-tasks.png")));
        editors.grab().save(out.filePath(QStringLiteral("kit-editors.png")));
        // The two data grids are also written as PDF through the printer code, besides the
        // pictures; the editors get a picture only.
        GridPrinter::writePdf(&payments, out.filePath(QStringLiteral("kit-payments.pdf")));
        GridPrinter::writePdf(&tasks, out.filePath(QStringLiteral("kit-tasks.pdf")));
        // Ends the exec() below, so the program exits by itself once the files have been written.
        QApplication::quit();
    });
    return QApplication::exec();
}
