#include "application.h"

#include "app/core/appstate.h"
#include "app/forms.h"
#include "app/guard.h"
#include "data/datamodule.h"
#include "platform/folders.h"
#include "shell/frmabout.h"
#include "shell/frmpassword.h"
#include "shell/frmsettings.h"
#include "shell/icons.h"
#include "shell/mainwindow.h"

#include <QApplication>

namespace vd {

namespace {

// Creates one window; an error in its creation is shown and skipped.
template <typename T> void create(T *&slot, QWidget *parent) {
    guarded(parent, [&] { slot = new T(parent); });
}

} // namespace

void createForms() {
    Forms &f = forms();
    AppState &state = appState();
    f.MainFrm = new TMainFrm;
    TMainFrm *main = f.MainFrm;
    main->setLayoutFile(state.dataFolder + QStringLiteral("PropertiesStore.ini"));
    main->restoreLayout();
    guarded(main, [&] { main->FormCreate(); });

    f.DM = new TDM;
    main->attachDataModule(f.DM);
    f.DM->setDatabasePath(state.databasePathInUse);
    guarded(main, [&] { f.DM->DataModuleCreate(); });

    create(f.SettingsFrm, main);
    create(f.AboutFrm, main);
    create(f.PasswordFrm, main);
}

void destroyForms() {
    Forms &f = forms();
    delete f.PasswordFrm;
    f.PasswordFrm = nullptr;
    delete f.AboutFrm;
    f.AboutFrm = nullptr;
    delete f.SettingsFrm;
    f.SettingsFrm = nullptr;
    if (f.DM)
        f.DM->DataModuleDestroy();
    delete f.DM;
    f.DM = nullptr;
    delete f.MainFrm;
    f.MainFrm = nullptr;
}

int runApplication(int &argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vendrake"));
    QApplication::setOrganizationName(QStringLiteral("Halvorsk"));
    QApplication::setWindowIcon(programIcon());
    appState().dataFolder = platform::resolveDataFolder();

    createForms();
    TMainFrm *main = forms().MainFrm;
    guarded(main, [&] { main->passwordStartupStep(); });
    main->show();
    const int rc = QApplication::exec();
    destroyForms();
    return rc;
}

} // namespace vd
