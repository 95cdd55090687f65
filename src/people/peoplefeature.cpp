/*
 * Puts two commands into the service menu, one managing the people of a server database and one
 * changing the password of whoever is signed in, and brings the sign-in back when rights are lost.
 * install() must run first, since the other methods reach the window and the actions through the
 * host it stores. attach() supplies the data module the clicks work on, and applyRights() switches
 * the actions by the person's role.
 */
#include "peoplefeature.h"

#include "data/datamodule.h"
#include "data/error.h"
#include "data/serveraddress.h"
#include "people/core/signinreason.h"
#include "people/frmusers.h"
#include "people/signin.h"
#include "widgets/dialogs.h"
#include "widgets/guard.h"

#include <QAction>

namespace vd {

void PeopleFeature::install(ui::FeatureHost &host) {
    m_host = &host;
    // Server databases with the practice's roles only (applyRights).
    QAction *change = host.addCommand({QStringLiteral("changePasswordAction"),
                                       QStringLiteral("Сменить пароль…"),
                                       {},
                                       QStringLiteral("Сменить свой пароль входа на сервер"),
                                       [this] { changePasswordClick(); }});
    QAction *users = host.addCommand({QStringLiteral("usersAction"),
                                      QStringLiteral("Пользователи"),
                                      {},
                                      QStringLiteral("Пользователи, их роли и пароли"),
                                      [this] { usersClick(); }});
    // Both start disabled and stay so until applyRights() is called with a person, so a file
    // database or a window with nothing open offers neither.
    change->setEnabled(false);
    users->setEnabled(false);
    host.place(change, QStringLiteral("ServiceMenu"), 20);
    host.place(users, QStringLiteral("ServiceMenu"), 20);
}

// The window is the context object of the connection, so Qt drops it when either the window or the
// data module is destroyed.
void PeopleFeature::attach(TDM *dm) {
    m_dm = dm;
    if (dm)
        QObject::connect(dm, &TDM::rightsLost, m_host->window(),
                         [this](const QString &reason, bool told) { rightsLost(reason, told); });
}

void PeopleFeature::rightsLost(const QString &reason, bool told) {
    QWidget *window = m_host->window();
    if (!told)
        ui::dlg::showError(
            window, QStringLiteral("Вход в базу данных для вас отключён или у вас больше нет роли в ней. "
                                   "Данные закрыты: войдите снова (можно под другим именем) или закройте "
                                   "программу.\n\n%1")
                        .arg(signin::reasonInRussian(
                            reason, uriOption(m_dm->databasePath(), QStringLiteral("user")).value_or(QString()))));
    // The flag stays false both when the person quits and when opening throws, so the result of
    // guarded() is needed to tell the two apart.
    bool signedIn = false;
    // Quitting the sign-in ends the run; a failure to open the data is
    // shown and leaves the window as it is ("Сервис › Настройки" opens a
    // database again).
    if (guarded(window, [&] { signedIn = signin::openDatabase(window, *m_dm, m_dm->databasePath()); }) && !signedIn)
        window->close();
}

void PeopleFeature::applyRights(const people::Person *person) {
    if (QAction *a = m_host->action(QStringLiteral("usersAction")))
        a->setEnabled(person && people::may(person->role, people::Right::ManagePeople));
    if (QAction *a = m_host->action(QStringLiteral("changePasswordAction")))
        a->setEnabled(person != nullptr);
}

void PeopleFeature::usersClick() {
    TDM &dm = requireDataModule(m_dm);
    // The role is checked again here because this method is public and can be called without going
    // through the disabled action.
    if (!dm.person() || !people::may(dm.person()->role, people::Right::ManagePeople))
        throw Error(QStringLiteral("Недостаточно прав"));
    TUsersFrm users(dm.Con(), m_host->window());
    users.exec();
}

void PeopleFeature::changePasswordClick() {
    TDM &dm = requireDataModule(m_dm);
    if (!dm.person())
        return;
    if (signin::changeOwnPassword(m_host->window(), dm.Con()))
        m_host->showStatusMessage(QStringLiteral("Пароль изменён"), 5000);
}

} // namespace vd
