// Screenshots of the settings dialog, the first-start message and the
// password prompt for the documentation. Not a test: build the target
// shot_settings and run it under Xvfb with a throw-away HOME, e.g.
//   HOME=$(mktemp -d) xvfb-run -a build/x/tools/shot_settings docs/screenshots
#include "payments/frmpassword.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "platform/translation.h"
#include "shell/core/startup.h"
#include "shell/frmsettings.h"
#include "support/settingspages.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

namespace {

bool save(QWidget &w, const QString &folder, const QString &name) {
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return false;
    QApplication::processEvents();
    const QString path = QDir(folder).filePath(name);
    const bool ok = w.grab().save(path);
    qInfo("%s %s", ok ? "wrote" : "could not write", qPrintable(path));
    w.hide();
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Vendrake"));
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(folder);

    const QString source = qEnvironmentVariable("VENDRAKE_SOURCE_DIR", QStringLiteral(VENDRAKE_SOURCE_DIR));
    vd::platform::loadTranslation(source + QStringLiteral("/resources"));

    // A first start: the default database path, which names no file yet.
    const vd::Settings stored = vd::Settings::read(vd::platform::resolveDataFolder());

    bool ok = true;
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(),
                    vd::databaseFileMessage(stored.databasePath()), QMessageBox::Ok);
    ok &= save(box, folder, QStringLiteral("settings-first-start-message.png"));

    vd::TSettingsFrm settings(nullptr, stored, vdtest::featureSettingsPages());
    ok &= save(settings, folder, QStringLiteral("settings-dialog.png"));

    vd::TPasswordFrm password;
    password.Label1->setText(vd::password::promptPassword());
    password.Password->setText(QStringLiteral("secret"));
    ok &= save(password, folder, QStringLiteral("settings-password-prompt.png"));
    return ok ? 0 : 1;
}
