#pragma once

#include "widgets/feature.h"

namespace vd {

// The people of a server database: "Пользователи" for the head of the
// practice and "Сменить пароль…" for the person signed in, in "Сервис".
class PeopleFeature : public ui::Feature {
public:
    void install(ui::FeatureHost &host) override;
    void attach(TDM *dm) override;
    void applyRights(const people::Person *person) override;

    void usersClick();          // "Пользователи" (the head of the practice)
    void changePasswordClick(); // "Сменить пароль…" (the person signed in)
    // The person's rights are gone (the data module has closed the data):
    // one message unless the refused command gave it, then the sign-in
    // again, as anyone; quitting it closes the program.
    void rightsLost(const QString &reason, bool told);

private:
    ui::FeatureHost *m_host = nullptr;
    TDM *m_dm = nullptr;
};

} // namespace vd
