#pragma once

#include "widgets/feature.h"

namespace vd {

// The people of a server database: "Пользователи" for the head of the
// practice and "Сменить пароль…" for the person signed in, in "Сервис".
class PeopleFeature : public ui::Feature {
public:
    void install(ui::FeatureHost &host) override;
    void attach(TDM *dm) override { m_dm = dm; }
    void applyRights(const people::Person *person) override;

    void usersClick();          // "Пользователи" (the head of the practice)
    void changePasswordClick(); // "Сменить пароль…" (the person signed in)

private:
    ui::FeatureHost *m_host = nullptr;
    TDM *m_dm = nullptr;
};

} // namespace vd
