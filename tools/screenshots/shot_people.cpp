// Screenshots of signing in to a server database, the main window of a
// Помощник (pages without the right show "Недостаточно прав"), the people
// window and the TLS settings. Starts its own PostgreSQL server; run under
// xvfb-run. The PNGs go to docs/screenshots/people-*.png.
#include "app/application.h"
#include "app/forms.h"
#include "data/database.h"
#include "data/datamodule.h"
#include "data/people.h"
#include "data/serveraddress.h"
#include "people/frmusers.h"
#include "people/signin.h"
#include "platform/registry.h"
#include "platform/registrykeys.h"
#include "shell/frmsettings.h"
#include "shell/mainwindow.h"
#include "support/pgserver.h"
#include "support/settingspages.h"
#include "widgets/modaldialog.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace vd;

namespace {

void save(QWidget *w, const QString &name) {
    QApplication::processEvents();
    QTest::qWait(200);
    const QString path = QStringLiteral(VENDRAKE_SOURCE_DIR "/docs/screenshots/people-") + name;
    if (!w->grab().save(path))
        qFatal("cannot write %s", qPrintable(path));
    std::printf("%s\n", qPrintable(path));
    std::fflush(stdout);
}

void showAndWait(QWidget *w) {
    w->show();
    if (!QTest::qWaitForWindowExposed(w))
        qFatal("shot_people: no window was shown (run it under xvfb-run)");
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vendrake"));
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QTemporaryDir home;
    Registry::setFileForTesting(home.filePath(QStringLiteral("registry.ini")));
    vdtest::PgServer server;
    if (!server.error().isEmpty())
        qFatal("%s", qPrintable(server.error()));
    const QString uri = server.createPracticeDatabase(QStringLiteral("practice"), QDate(2026, 12, 1));
    Database admin;
    admin.open(uri);
    // Read and closed before the people are added: a statement left open
    // on a server keeps its transaction, and the roles would never commit.
    const QString lawyerGuid =
        admin.scalar(QStringLiteral("select \"GUID\" from \"lawyers\" order by \"NameLawyer\" limit 1")).toString();
    const struct {
        const char *login, *name;
        people::Role role;
    } demo[] = {{"smirnova", "Смирнова Ольга Петровна", people::Role::Head},
                {"ivanov", "Иванов Иван Сергеевич", people::Role::Lawyer},
                {"petrova", "Петрова Анна Викторовна", people::Role::Accountant},
                {"sidorov", "Сидоров Павел Андреевич", people::Role::Assistant}};
    for (const auto &d : demo) {
        people::Person p;
        p.login = QString::fromUtf8(d.login);
        p.fullName = QString::fromUtf8(d.name);
        p.role = d.role;
        p.lawyerGuid = d.role == people::Role::Lawyer ? lawyerGuid : QString();
        people::add(admin, p, QStringLiteral("demo-pass-1"));
    }
    people::setActive(admin, QStringLiteral("petrova"), false);

    // The sign-in after a wrong password.
    signin::storeLastLogin(QStringLiteral("sidorov"));
    ui::testing::queue<SignInDialog>([](SignInDialog &d) {
        d.passwordEdit->setText(QStringLiteral("wrong"));
        d.signInButton->click();
        showAndWait(&d);
        d.adjustSize();
        save(&d, QStringLiteral("signin.png"));
        d.passwordEdit->setText(QStringLiteral("demo-pass-1"));
        d.signInButton->click();
    });
    {
        Registry reg;
        reg.openKey(Registry::kProgramKey, true);
        reg.writeString(registrykeys::kDatabasePath, uri);
    }
    createForms(home.path() + QLatin1Char('/'));
    TMainFrm *main = forms().MainFrm;
    main->beforeFirstShow();
    showAndWait(main);
    main->setActivePage(Page::Payments);
    save(main, QStringLiteral("assistant-payments.png"));
    destroyForms();

    // The people window of the head, and adding a lawyer.
    Database head;
    head.setPassword(QStringLiteral("demo-pass-1"));
    head.open(uriWithUser(uri, QStringLiteral("smirnova")));
    // As the program opens it: its first showing, nothing resized after.
    TUsersFrm users(head);
    ui::testing::queue<TUsersFrm>([](TUsersFrm &u) {
        showAndWait(&u);
        save(&u, QStringLiteral("users.png"));
        ui::testing::queue<PersonDialog>([](PersonDialog &d) {
            d.login->setText(QStringLiteral("kozlova"));
            d.fullName->setText(QStringLiteral("Козлова Мария Игоревна"));
            d.password1->setText(QStringLiteral("secret-pass"));
            d.password2->setText(QStringLiteral("secret-pass"));
            d.role->setCurrentIndex(d.role->findData(people::roleKey(people::Role::Lawyer)));
            d.lawyer->setCurrentIndex(1);
            showAndWait(&d);
            save(&d, QStringLiteral("add.png"));
            d.cancelButton->click();
        });
        u.addClick();
    });
    users.exec();

    // The settings of a server on another machine: TLS with the
    // certificate checked, the practice's root certificate.
    {
        Registry reg;
        reg.openKey(Registry::kProgramKey, true);
        reg.writeString(registrykeys::kDatabasePath,
                        QStringLiteral("postgresql://db.office:5432/vendrake?user=smirnova&sslmode=verify-full&"
                                       "sslrootcert=/etc/vendrake/office-ca.crt&target_session_attrs=read-write"));
    }
    TSettingsFrm settings(nullptr, Settings::read(home.path() + QLatin1Char('/')), vdtest::featureSettingsPages());
    showAndWait(&settings);
    save(&settings, QStringLiteral("settings-tls.png"));
    return 0;
}
