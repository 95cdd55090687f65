// Pictures of the payments page and dialogs on demo data, for the
// documentation: payments_screenshots <output folder>. Run on a display (Xvfb).
#include "data/datamodule.h"
#include "payments/frmclient.h"
#include "payments/frmclientrec.h"
#include "payments/frmlawyer.h"
#include "payments/frmpayment.h"
#include "payments/paymentspage.h"
#include "platform/listfile.h"
#include "support/testdb.h"
#include "widgets/dialogs.h"

#include <QApplication>
#include <QDir>

using namespace vd;

namespace {

// Shows the ledger, the payment editor, both pickers and the new client form in turn and grabs
// each into g_out. They share one TDM, so the editor and the client form work on the current
// record of its datasets. Records are put into edit or insert mode before the form is attached,
// and cancelled once pictured, so nothing is posted.
QString g_out;

void save(QWidget *w, const QString &name) {
    w->activateWindow();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const QString path = QDir(g_out).filePath(QStringLiteral("payments-%1.png").arg(name));
    if (!w->grab().save(path))
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vendrake"));
    QApplication::setFont(QFont(QStringLiteral("Tahoma"), 8));
    g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(g_out);
    // Message boxes answer themselves from here on; one waiting for a click would stop an
    // unattended run.
    ui::dlg::testing::setAutoAnswer(true);
    const QString settingsFolder = QStringLiteral(VD_SETTINGS_DIR "/");

    vdtest::TempDb db(vdtest::TempDb::Demo);
    TDM dm;
    dm.setDatabasePath(db.path());
    dm.DataModuleCreate();

    PaymentsPage page;
    page.attach(&dm);
    page.fillStatusList(platform::loadListFile(settingsFolder + QStringLiteral("statuspayment.cfg")));
    page.setPeriodDates(QDate::currentDate());
    page.RescanListLayers();
    // The status list has to be filled before an entry can be chosen by index; 0 is the first.
    page.chooseStatusEntry(0);
    page.resize(1100, 560);
    page.show();
    save(&page, QStringLiteral("ledger"));

    TClientFrm client;
    TLawyerFrm lawyer;
    TClientRecFrm clientRec;
    TPaymentFrm payment(nullptr, settingsFolder);
    client.attach(&dm);
    client.setClientEditor(&clientRec);
    // The editor keeps using both pickers, which are declared before it and so outlive it.
    payment.setPickers(&client, &lawyer);

    dm.qMain->first();
    dm.qMain->edit();
    payment.attach(&dm);
    payment.show();
    save(&payment, QStringLiteral("editor"));
    payment.hide();
    dm.qMain->cancel();

    client.show();
    save(&client, QStringLiteral("client-picker"));
    client.hide();

    lawyer.attach(&dm);
    lawyer.show();
    save(&lawyer, QStringLiteral("lawyer-picker"));
    lawyer.hide();

    // Starts a new record first, so that the form attaches to an empty client, not an existing
    // one.
    dm.qClients->insert();
    clientRec.attach(&dm);
    clientRec.show();
    save(&clientRec, QStringLiteral("new-client"));
    clientRec.hide();
    dm.qClients->cancel();

    return 0;
}
