#pragma once

#include "widgets/feature.h"

#include <QString>

#include <functional>

namespace vd {

class DeadlinesPage;
class Settings;
class ReminderService;

// Terms and reminders: the page "Сроки", "Рассчитать срок…" in the case
// menus, "Производственный календарь…" and the reminders of due tasks.
class DeadlinesFeature : public ui::Feature {
public:
    // What opens a task or a case in its editor (the cases' commands).
    using Open = std::function<void(const QString &guid)>;
    // settings: the program's (kept by the caller, which outlives the
    // feature), where the warning's lead is read and stored.
    DeadlinesFeature(Settings *settings, Open openTask, Open openCase);

    void install(ui::FeatureHost &host) override;
    void attach(TDM *dm) override;
    void applyRights(const people::Person *person) override;

    DeadlinesPage *page() const { return m_page; }
    // The reminders of due tasks (status bar, tray, desktop notices); started
    // once the window is shown.
    void startReminders();
    ReminderService *reminders() const { return m_reminders; }

    void calendarClick(); // "Производственный календарь…"
    void deadlineClick(); // "Рассчитать срок…" for the current case

private:
    void bringUp();

    Settings *m_settings = nullptr;
    Open m_openTask;
    Open m_openCase;
    ui::FeatureHost *m_host = nullptr;
    TDM *m_dm = nullptr;
    DeadlinesPage *m_page = nullptr;
    ReminderService *m_reminders = nullptr;
};

} // namespace vd
