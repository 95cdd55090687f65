#pragma once

#ifndef VENDRAKE_COMPOSITION_ROOT
#error "app/ composes the program; windows and commands receive their collaborators instead of including it"
#endif

// The one instance of every window and of the data module, created once at
// start-up in this order and destroyed in reverse order. A pointer stays null
// when that creation failed or has not happened yet (tests create only what
// they need).
#include "platform/settings.h"
#include "widgets/feature.h"

#include <QList>
#include <QString>

#include <memory>

namespace vd {
namespace backupui {
class StartupCheck;
}
class TDM;
class TMainFrm;
class TSettingsFrm;
class TAboutFrm;
class TClientFrm;
class TLawyerFrm;
class TPaymentFrm;
class TTaskFrm;
class TJobFrm;
class TPersonFrm;
class TClientRecFrm;
class TPasswordFrm;
class TJobListFrm;
class TBillFrm;
class PaymentsFeature;
class CasesFeature;
class BillsFeature;
class DeadlinesFeature;
class SearchFeature;
class ReportsFeature;
class BackupFeature;
class PeopleFeature;

struct Forms {
    TMainFrm *MainFrm = nullptr;
    TDM *DM = nullptr;
    TSettingsFrm *SettingsFrm = nullptr;
    TAboutFrm *AboutFrm = nullptr;
    TClientFrm *ClientFrm = nullptr;
    TLawyerFrm *LawyerFrm = nullptr;
    TPaymentFrm *PaymentFrm = nullptr;
    TTaskFrm *TaskFrm = nullptr;
    TJobFrm *JobFrm = nullptr;
    TPersonFrm *PersonFrm = nullptr;
    TClientRecFrm *ClientRecFrm = nullptr;
    TPasswordFrm *PasswordFrm = nullptr;
    TJobListFrm *JobListFrm = nullptr;
    TBillFrm *BillFrm = nullptr;
    // The features the main window hosts, made with it and destroyed after it.
    PaymentsFeature *Payments = nullptr;
    CasesFeature *Cases = nullptr;
    BillsFeature *Bills = nullptr;
    DeadlinesFeature *Deadlines = nullptr;
    SearchFeature *Search = nullptr;
    ReportsFeature *Reports = nullptr;
    BackupFeature *Backup = nullptr;
    PeopleFeature *People = nullptr;
    // The program's settings, read once at start-up; the main window, the
    // features and the settings dialog are given them, the dialog hands back
    // what it changed.
    Settings settings;
    // The pages the features add to the settings dialog.
    QList<ui::SettingsPageSpec> settingsPages;
    // The folder of the list files; ends with a separator.
    QString settingsFolder;
    // The check of the database file after a run that did not end cleanly,
    // made with the windows and run once the main window shows (null when
    // the file is not checked).
    std::shared_ptr<backupui::StartupCheck> startupCheck;
};

// The process's instances.
Forms &forms();
} // namespace vd
