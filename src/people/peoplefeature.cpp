#include "peoplefeature.h"

#include "data/datamodule.h"
#include "data/error.h"
#include "people/frmusers.h"
#include "people/signin.h"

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
    change->setEnabled(false);
    users->setEnabled(false);
    host.place(change, QStringLiteral("ServiceMenu"), 20);
    host.place(users, QStringLiteral("ServiceMenu"), 20);
}

void PeopleFeature::applyRights(const people::Person *person) {
    if (QAction *a = m_host->action(QStringLiteral("usersAction")))
        a->setEnabled(person && people::may(person->role, people::Right::ManagePeople));
    if (QAction *a = m_host->action(QStringLiteral("changePasswordAction")))
        a->setEnabled(person != nullptr);
}

void PeopleFeature::usersClick() {
    TDM &dm = requireDataModule(m_dm);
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
