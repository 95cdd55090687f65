#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeWidget;

namespace vd {

// The settings dialog: the database file and the start at log-in. One
// instance lives for the whole run; at start-up a temporary one may be shown
// before the data module exists (checkDatabaseFile), so nothing here needs
// the data module to be there.
class TSettingsFrm : public QDialog {
    Q_OBJECT
public:
    explicit TSettingsFrm(QWidget *parent = nullptr);
    ~TSettingsFrm() override;

    // Shows the dialog modally (or hands it to the test hook); the result is
    // of no interest to callers.
    int showModal();
    // The close box (and Escape) close without "Закрыть", result 2.
    void reject() override { done(2); }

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

    struct testing {
        // While set, showModal() calls this with the dialog instead of
        // showing it and returns what it returns.
        static void setExecHook(std::function<int(TSettingsFrm &)> hook);
    };
};

// The database-file check of the main window's creation: when the configured
// database path names an existing file larger than 0 bytes, it becomes the
// database path in use; otherwise the message naming the path is shown and a
// temporary settings dialog lets the user choose another file.
void checkDatabaseFile(QWidget *parent);

} // namespace vd
