#include "application.h"

#include "app/forms.h"
#include "app/shutdown.h"
#include "backup/backupcommands.h"
#include "backup/backupfeature.h"
#include "bills/billcommands.h"
#include "bills/billsfeature.h"
#include "bills/frmbill.h"
#include "cases/casesfeature.h"
#include "cases/casespage.h"
#include "cases/frmjob.h"
#include "cases/frmjoblist.h"
#include "cases/frmperson.h"
#include "cases/frmtask.h"
#include "data/database.h"
#include "data/datamodule.h"
#include "deadlines/deadlinecommands.h"
#include "deadlines/deadlinesfeature.h"
#include "documents/documentspanel.h"
#include "payments/frmclient.h"
#include "payments/frmclientrec.h"
#include "payments/frmlawyer.h"
#include "payments/frmpassword.h"
#include "payments/frmpayment.h"
#include "payments/paymentsfeature.h"
#include "people/peoplefeature.h"
#include "people/signin.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "platform/version.h"
#include "reports/reportsfeature.h"
#include "search/searchfeature.h"
#include "shell/core/startup.h"
#include "shell/frmabout.h"
#include "shell/frmsettings.h"
#include "shell/mainwindow.h"
#include "widgets/datagrid.h"
#include "widgets/dialogs.h"
#include "widgets/frmhistory.h"
#include "widgets/guard.h"
#include "widgets/icons.h"
#include "widgets/placement.h"

#include <QApplication>
#include <QLocale>
#include <QTreeWidget>

namespace vd {

namespace {

// Creates one window with `make`; an error in its creation is shown and
// skipped (the slot stays null).
template <typename T, typename Make> void create(T *&slot, QWidget *parent, Make make) {
    guarded(parent, [&] { slot = make(); });
}

template <typename T> void create(T *&slot, QWidget *parent) {
    create(slot, parent, [parent] { return new T(parent); });
}

template <typename T> void create(T *&slot, QWidget *parent, TDM *dm) {
    create(slot, parent, [parent, dm] {
        auto *window = new T(parent);
        window->attach(dm);
        return window;
    });
}

template <typename T> void destroy(T *&slot) {
    delete slot;
    slot = nullptr;
}

// Hands every window the others it uses (a missing one stays null).
void wireForms() {
    Forms &f = forms();
    if (f.ClientFrm)
        f.ClientFrm->setClientEditor(f.ClientRecFrm);
    if (f.PaymentFrm)
        f.PaymentFrm->setPickers(f.ClientFrm, f.LawyerFrm);
    if (f.JobFrm) {
        f.JobFrm->setPersonEditor(f.PersonFrm);
        deadlinecmd::addToCaseEditor(f.JobFrm->toolbar(), f.JobFrm, f.DM, &f.settings);
    }
    if (f.MainFrm)
        f.MainFrm->setDialogs({f.SettingsFrm, f.AboutFrm});
    if (f.Payments)
        f.Payments->setDialogs(f.PaymentFrm, f.PasswordFrm);
    if (f.Cases)
        f.Cases->setDialogs(f.JobFrm, f.TaskFrm, f.JobListFrm);
    if (f.Bills)
        f.Bills->setDialogs(f.BillFrm, f.LawyerFrm ? BillCommands::ChooseLawyer(
                                                         [lawyers = f.LawyerFrm] { return lawyers->chooseLawyer(); })
                                                   : BillCommands::ChooseLawyer());
}

// The features of the main window, each made with what it needs, installed
// in this order (a feature that places items into another's menu after it).
void installFeatures(Forms &f, TMainFrm *main) {
    f.Payments = new PaymentsFeature(platform::settingsFolder());
    f.Cases = new CasesFeature(&f.settings);
    f.Bills = new BillsFeature(&f.settings);
    CasesFeature *cases = f.Cases;
    f.Deadlines = new DeadlinesFeature(
        &f.settings, [cases](const QString &guid) { cases->openTask(guid); },
        [cases](const QString &guid) { cases->openCase(guid); });
    f.Search = new SearchFeature([cases] { cases->dxBarButton16Click(); },
                                 [cases] { cases->casesPage()->documentsPanel()->list()->setFocus(); });
    f.Reports = new ReportsFeature;
    PaymentsFeature *payments = f.Payments;
    // A restore re-reads the payment filter's lawyers too.
    f.Backup = new BackupFeature(&f.settings, [payments] { payments->RescanListLayers(); });
    f.People = new PeopleFeature;
    for (ui::Feature *feature : std::initializer_list<ui::Feature *>{f.Payments, f.Cases, f.Bills, f.Deadlines,
                                                                     f.Search, f.Reports, f.Backup, f.People})
        guarded(main, [&] { main->install(*feature); });
    f.settingsPages =
        ui::settingsPagesOf({f.Payments, f.Cases, f.Bills, f.Deadlines, f.Search, f.Reports, f.Backup, f.People});
}

void destroyFeatures(Forms &f) {
    destroy(f.People);
    destroy(f.Backup);
    destroy(f.Reports);
    destroy(f.Search);
    destroy(f.Deadlines);
    destroy(f.Bills);
    destroy(f.Cases);
    destroy(f.Payments);
}

// The start-up's registry step: a damaged registry file is set aside (with
// one message), then the settings are read once. When they cannot be read
// the program goes on from the defaults, with no database path.
Settings readSettingsAtStart(QWidget *parent, const QString &dataFolder) {
    Settings settings(dataFolder);
    guarded(parent, [&] {
        Registry registry;
        const QString damaged = setAsideDamagedRegistry(registry);
        if (!damaged.isEmpty())
            ui::dlg::showError(parent, damaged);
        settings = Settings::read(registry, dataFolder);
    });
    return settings;
}

} // namespace

bool createForms(const QString &dataFolder) {
    Forms &f = forms();
    f.MainFrm = new TMainFrm;
    TMainFrm *main = f.MainFrm;
    ui::setMainWindow(main);
    installFeatures(f, main);
    main->setLayoutFile(dataFolder + QStringLiteral("PropertiesStore.ini"));
    main->restoreLayout();

    // The database path travels from here to the data module as an
    // argument: the settings' path, or the one the person chose instead
    // when that file is missing.
    f.settings = readSettingsAtStart(main, dataFolder);
    QString path;
    guarded(main, [&] { path = chooseUsableDatabase(main, f.settings, f.settingsPages); });
    f.settingsFolder = platform::settingsFolder();
    main->FormCreate();

    f.DM = new TDM;
    main->attachDataModule(f.DM);
    // A server database: the person signs in before anything is read.
    // Quitting the sign-in ends the run; "Настройки" in the sign-in may
    // name another database.
    std::optional<SignedIn> who;
    guarded(main, [&] {
        who = signin::signIn(main, path, [main, &path] {
            TSettingsFrm settings(main, forms().settings, forms().settingsPages);
            settings.exec();
            forms().settings = settings.settings();
            if (!settings.closedWithPath().isEmpty())
                path = settings.closedWithPath();
            return path;
        });
    });
    if (!who)
        return false;
    f.DM->Con().setPassword(who->password);
    f.DM->setDatabasePath(who->path);
    // A file that must be checked is checked once the window shows, without
    // holding it; what its first bytes tell is told now.
    guarded(main, [&] { f.startupCheck = backupui::StartupCheck::prepare(main, who->path); });
    guarded(main, [&] { f.DM->DataModuleCreate(); });
    ui::DataGrid::setRowHistoryHandler([](ui::DataGrid &grid) { showRowHistory(grid); });

    // The dialogs, each once, in their order; those that show the data
    // module's datasets bind to them as they are made.
    TDM *dm = f.DM;
    create(f.SettingsFrm, main, [&] {
        auto *settings = new TSettingsFrm(main, f.settings, f.settingsPages);
        // Each showing edits a fresh copy of the program's settings (a
        // command may have stored one since); "Закрыть" opens the chosen
        // database in the running program; the settings the dialog edited
        // are the program's from then on.
        settings->setProgramSettings(&f.settings);
        settings->setOpenDatabase(
            [settings, dm](const QString &chosen) { return signin::openDatabase(settings, *dm, chosen); });
        QObject::connect(settings, &QDialog::finished, settings,
                         [settings] { forms().settings = settings->settings(); });
        return settings;
    });
    create(f.AboutFrm, main);
    create(f.ClientFrm, main, dm);
    create(f.LawyerFrm, main, dm);
    create(f.PaymentFrm, main, [&] {
        auto *payment = new TPaymentFrm(main, f.settingsFolder);
        payment->attach(dm);
        return payment;
    });
    create(f.TaskFrm, main);
    create(f.JobFrm, main, dm);
    create(f.PersonFrm, main, dm);
    create(f.ClientRecFrm, main, dm);
    create(f.PasswordFrm, main);
    create(f.JobListFrm, main, dm);
    create(f.BillFrm, main, [&] {
        auto *bill = new TBillFrm(main, f.settingsFolder);
        bill->attach(dm);
        return bill;
    });
    wireForms();
    return true;
}

void destroyForms() {
    Forms &f = forms();
    // A check under way stops before what it would answer to goes.
    f.startupCheck.reset();
    if (f.MainFrm)
        f.MainFrm->setDialogs({});
    if (f.Payments)
        f.Payments->setDialogs(nullptr, nullptr);
    if (f.Cases)
        f.Cases->setDialogs(nullptr, nullptr, nullptr);
    if (f.Bills)
        f.Bills->setDialogs(nullptr, {});
    destroy(f.BillFrm);
    destroy(f.JobListFrm);
    destroy(f.PasswordFrm);
    destroy(f.ClientRecFrm);
    destroy(f.PersonFrm);
    destroy(f.JobFrm);
    destroy(f.TaskFrm);
    destroy(f.PaymentFrm);
    destroy(f.LawyerFrm);
    destroy(f.ClientFrm);
    destroy(f.AboutFrm);
    destroy(f.SettingsFrm);
    if (f.DM)
        f.DM->DataModuleDestroy();
    delete f.DM;
    f.DM = nullptr;
    // The main window stores its layout as it goes; stored here, a failed
    // write can still be reported, and the window does not write it again.
    if (f.MainFrm && !f.MainFrm->layoutFile().isEmpty()) {
        guarded(f.MainFrm, [&] { f.MainFrm->storeLayout(); });
        f.MainFrm->setLayoutFile(QString());
    }
    delete f.MainFrm;
    f.MainFrm = nullptr;
    destroyFeatures(f);
    f.settingsPages.clear();
    f.settings = Settings();
    f.settingsFolder.clear();
}

int runApplication(int &argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vendrake"));
    QApplication::setOrganizationName(QStringLiteral("Halvorsk"));
    QApplication::setApplicationVersion(platform::programVersion());
    // The desktop entry's name, so the desktop matches the windows to it.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.vendrake"));
    QApplication::setWindowIcon(programIcon());
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const QString dataFolder = platform::resolveDataFolder();

    if (!createForms(dataFolder)) {
        // The person did not sign in: nothing was opened, nothing is kept.
        destroyForms();
        return 0;
    }
    TMainFrm *main = forms().MainFrm;
    guarded(main, [&] { main->beforeFirstShow(); });
    // A request of the system or the desktop session to end closes the main
    // window, so the run ends through the same steps as a close by the user.
    std::unique_ptr<QObject> shutdownWatch;
    guarded(main, [&] { shutdownWatch = watchForShutdown(main); });
    main->show();
    if (const std::shared_ptr<backupui::StartupCheck> &check = forms().startupCheck)
        guarded(main, [&] {
            PaymentsFeature *payments = forms().Payments;
            check->start(forms().DM, &forms().settings, [payments] {
                if (payments)
                    payments->RescanListLayers();
            });
        });
    if (forms().Deadlines)
        guarded(main, [&] { forms().Deadlines->startReminders(); });
    const int rc = QApplication::exec();
    shutdownWatch.reset();
    // A check still under way stops; a file it did not finish is checked at
    // the next start.
    const bool checked = !forms().startupCheck || forms().startupCheck->finished();
    forms().startupCheck.reset();
    // A checked copy of a changed database, at most once a day.
    if (forms().DM)
        guarded(main, [&] { backupui::copyOnExit(main, *forms().DM, forms().settings); });
    const QString inUse = forms().DM ? forms().DM->databasePath() : QString();
    destroyForms();
    // The database is closed: its state now is what the next start may
    // trust without checking it again.
    if (checked)
        guarded(nullptr, [&] { backupui::recordCleanEnd(inUse); });
    return rc;
}

} // namespace vd
