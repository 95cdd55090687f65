#pragma once

#include <QLatin1String>

// Every value the program keeps in the registry, with what stands for it
// while it is absent. Two keys hold them: the program's own key
// (Registry::kProgramKey) and the key of the programs started at log-in
// (Registry::kRunKey).
namespace vd::registrykeys {

// --- the program's key -----------------------------------------------------

// The database file. Absent or empty: the data folder's kDefaultDatabaseFile,
// which start-up then writes here.
inline constexpr QLatin1String kDatabasePath("BDPath");
inline constexpr QLatin1String kDefaultDatabaseFile("Vendrake.db");

// The payments password as an Argon2id hash. Absent or empty: no password.
inline constexpr QLatin1String kPassword("pass");

// Where the calendar export goes: kCalendarKindCalDav, or the iCalendar file
// for kCalendarKindIcs, absence and any other text.
inline constexpr QLatin1String kCalendarKind("CalendarKind");
inline constexpr QLatin1String kCalendarKindIcs("ics");
inline constexpr QLatin1String kCalendarKindCalDav("caldav");
// The iCalendar file. Absent or empty: the data folder's kDefaultCalendarFile.
inline constexpr QLatin1String kCalendarFile("CalendarFile");
inline constexpr QLatin1String kDefaultCalendarFile("Vendrake.ics");
// The CalDAV collection's URL. Absent: none (the export then refuses).
inline constexpr QLatin1String kCalendarUrl("CalendarURL");

// The practice's requisites printed on invoices ("Реквизиты" in the
// settings). Absent: empty.
inline constexpr QLatin1String kRequisitesName("RequisitesName");
inline constexpr QLatin1String kRequisitesInn("RequisitesINN");
inline constexpr QLatin1String kRequisitesKpp("RequisitesKPP");
inline constexpr QLatin1String kRequisitesAddress("RequisitesAddress");
inline constexpr QLatin1String kRequisitesBank("RequisitesBank");
inline constexpr QLatin1String kRequisitesBik("RequisitesBIK");
inline constexpr QLatin1String kRequisitesCorrAccount("RequisitesCorrAccount");
inline constexpr QLatin1String kRequisitesAccount("RequisitesAccount");
inline constexpr QLatin1String kRequisitesSignatory("RequisitesSignatory");
// The VAT rate in percent the invoices state. Absent, 0 or not a number:
// "Без НДС".
inline constexpr QLatin1String kRequisitesVat("RequisitesVAT");
// The folder of the backup copies. Absent or empty: the data folder's
// kDefaultBackupFolder.
inline constexpr QLatin1String kBackupFolder("BackupFolder");
inline constexpr QLatin1String kDefaultBackupFolder("Backups/");
// A second folder that receives each copy too (a USB disk, a share). Absent
// or empty: none.
inline constexpr QLatin1String kBackupSecondFolder("BackupSecondFolder");
// How many daily, weekly and monthly copies the rotation keeps. Absent or
// not a whole number from 0 to 999: 7, 4 and 12.
inline constexpr QLatin1String kBackupDaily("BackupDaily");
inline constexpr QLatin1String kBackupWeekly("BackupWeekly");
inline constexpr QLatin1String kBackupMonthly("BackupMonthly");
// The database file and the mark of its content at the last good copy, and
// when that copy was made (yyyy-MM-ddTHH:mm:ss). Absent: no copy yet.
inline constexpr QLatin1String kBackupLastMark("BackupLastMark");
inline constexpr QLatin1String kBackupLastTime("BackupLastTime");
// The database file as the last clean end of a run left it (path, content
// mark, modification time). A start that finds the file so skips its quick
// check. Absent: the file is checked.
inline constexpr QLatin1String kCleanEndMark("CleanEndMark");
// How many working days before a reckoned last day its warning task falls.
// Absent or not a whole number from 0 to 60: 5.
inline constexpr QLatin1String kDeadlineWarningDays("DeadlineWarningDays");
// The tasks the reminders announced today: "yyyy-MM-dd GUID GUID …".
// Absent, or of another day: none yet.
inline constexpr QLatin1String kRemindersAnnounced("RemindersAnnounced");

// The user name last signed in with to a server database, filled in at the
// next sign-in. Absent: the address's user, else the system user.
inline constexpr QLatin1String kSignInUser("SignInUser");

// --- the log-in key ----------------------------------------------------------

// The quoted path of the executable while the program starts at log-in.
// Absent: it does not.
inline constexpr QLatin1String kStartAtLogin("Vendrake");

} // namespace vd::registrykeys
