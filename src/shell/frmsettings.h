#pragma once

#include "data/serveraddress.h"
#include "platform/settings.h"
#include "widgets/feature.h"
#include "widgets/modaldialog.h"

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QSpinBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeWidget;

namespace vd {

// The settings dialog: the database file, the start at log-in, the calendar,
// then the pages the features add. It edits a copy of the program's
// settings, storing each change as it is made, and hands the copy back
// (settings()). One instance lives for the whole run; at start-up a
// temporary one may be shown before the data module exists
// (chooseUsableDatabase), so nothing here knows the data module.
class TSettingsFrm : public ui::ModalDialog {
    Q_OBJECT
public:
    // pages: the features' pages, in the order of the tree.
    explicit TSettingsFrm(QWidget *parent = nullptr, const Settings &settings = Settings(),
                          const QList<ui::SettingsPageSpec> &pages = {});
    ~TSettingsFrm() override;

    // The program's settings (kept by the caller, which outlives the
    // dialog): each showing starts from a fresh copy of them.
    void setProgramSettings(const Settings *program) { m_program = program; }

    // What "Закрыть" does with the database path it names: the program's
    // start-up opens it with the data module. False (or an error) keeps the
    // dialog open for another path. None: the dialog just closes.
    using OpenDatabase = std::function<bool(const QString &path)>;
    void setOpenDatabase(OpenDatabase open) { m_openDatabase = std::move(open); }

    // The settings as edited so far.
    const Settings &settings() const { return m_settings; }
    // The database path "Закрыть" last closed the dialog with; empty while
    // it has not.
    const QString &closedWithPath() const { return m_closedWithPath; }

    // The page of the calendar settings, empty here; filled by its owner.
    QWidget *calendarPage() const { return CalendarPage; }

    // Handlers.
    void FormCreate();
    void ReadAppSettings();
    void TreeView1Click();
    void cxButtonEdit1PropertiesButtonClick();
    void cxCheckBox1PropertiesChange();
    void Button1Click();

    QTreeWidget *TreeView1 = nullptr;
    QStackedWidget *cxPageControl1 = nullptr;
    QWidget *cxTabSheet1 = nullptr;
    QWidget *CalendarPage = nullptr;
    QCheckBox *cxCheckBox1 = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *cxButtonEdit1 = nullptr;
    QToolButton *cxButtonEdit1Button = nullptr;
    QPushButton *Button1 = nullptr;

    // Where the database is: the file above, or a PostgreSQL server.
    QRadioButton *fileChoice = nullptr;
    QRadioButton *serverChoice = nullptr;
    QLineEdit *serverHost = nullptr;
    QSpinBox *serverPort = nullptr;
    QLineEdit *serverDatabase = nullptr;
    QLineEdit *serverUser = nullptr;
    QComboBox *serverSslMode = nullptr;
    QLineEdit *serverRootCert = nullptr;
    QToolButton *serverRootCertButton = nullptr;

    // The database path the dialog names now: the file, or the server's
    // URI (throws for an incomplete server address or a password in it).
    QString chosenDatabasePath() const;

    // The server address the fields make, with every option of the stored
    // address they do not show.
    ServerAddress chosenServer() const;

protected:
    void prepare() override;
    // Shows the copy's values on the calendar's page and the features'.
    void loadPages();

private:
    void showDatabaseKind();
    // While no mode was chosen by hand, the mode follows the host: another
    // machine "verify-full", this one "prefer".
    void followHostWithMode();
    // Asks before a mode weaker than "verify-full" is stored for another
    // machine; false when the person keeps the dialog open.
    bool confirmTlsMode(const ServerAddress &address);
    void chooseRootCert();

    Settings m_settings;
    const Settings *m_program = nullptr;
    // The features' pages' steps that show m_settings again.
    std::vector<std::function<void()>> m_pageLoads;
    OpenDatabase m_openDatabase;
    QString m_closedWithPath;
    // The stored server address as read (its options the fields lack are
    // kept); nullopt when a file was stored.
    std::optional<ServerAddress> m_stored;
    bool m_modeChosen = false;
};

// The start-up's check of the configured database path: when it names an
// existing file larger than 0 bytes (or a server), it is the path to open;
// otherwise the message naming the path is shown and a temporary settings
// dialog lets the user choose another file: the path "Закрыть" closed it
// with, empty when it was closed otherwise. What the dialog stored is kept
// in `settings`; `pages` are the features' pages it shows.
QString chooseUsableDatabase(QWidget *parent, Settings &settings, const QList<ui::SettingsPageSpec> &pages);

} // namespace vd
