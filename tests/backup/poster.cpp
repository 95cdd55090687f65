// A helper of the crash test: posts payments through a dataset in a loop and
// prints each payment's GUID once its post has returned (committed), until
// it is killed.
#include "data/dataset.h"
#include "data/error.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    try {
        vd::Database con;
        con.open(QString::fromLocal8Bit(argv[1]));
        vd::Dataset ds(QStringLiteral("qMain"), &con);
        ds.setSql(QStringLiteral("select * from main where 0"));
        ds.setUpdateTable(QStringLiteral("main"));
        ds.open();
        const QString prefix = QString::fromLocal8Bit(argv[2]);
        for (int i = 0;; ++i) {
            const QString guid = QStringLiteral("{%1-%2}").arg(prefix).arg(i, 8, 10, QLatin1Char('0'));
            ds.insert();
            ds.setValue(QStringLiteral("GUID"), guid);
            ds.setValue(QStringLiteral("SummaPayment"), 100.0 + i);
            ds.setValue(QStringLiteral("ClientPayment"), QStringLiteral("Клиент %1").arg(i));
            ds.setValue(QStringLiteral("DatePayment"), QDate(2026, 3, 4));
            ds.post();
            if (i % 3 == 2) {
                ds.edit();
                ds.setValue(QStringLiteral("Notes"), QStringLiteral("изменён"));
                ds.post();
            }
            std::printf("%s\n", guid.toUtf8().constData());
            std::fflush(stdout);
        }
    } catch (const vd::Error &e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    }
}
