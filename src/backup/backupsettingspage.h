#pragma once

#include <QWidget>

class QLineEdit;
class QSpinBox;
class QToolButton;

namespace vd {

class Settings;

// The settings page "Резервные копии": the copy folder, a second folder that
// receives each copy too, and how many daily, weekly and monthly copies are
// kept. Read from the registry each time it is shown; every change is
// written at once.
class BackupSettingsPage : public QWidget {
    Q_OBJECT
public:
    // Shows and edits the backup values of `settings` (kept by the owner,
    // which outlives the page); its data folder gives the default copy folder.
    explicit BackupSettingsPage(Settings &settings, QWidget *parent = nullptr);

    void load();
    void save();

    QLineEdit *folderEdit() const { return m_folder; }
    QLineEdit *secondFolderEdit() const { return m_second; }
    QSpinBox *dailyBox() const { return m_daily; }
    QSpinBox *weeklyBox() const { return m_weekly; }
    QSpinBox *monthlyBox() const { return m_monthly; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    QLineEdit *folderRow(const QString &caption, const QString &name, int y, QToolButton *&button);
    void chooseFolder(QLineEdit *edit);

    Settings &m_settings;
    bool m_loading = false;
    QLineEdit *m_folder = nullptr;
    QLineEdit *m_second = nullptr;
    QToolButton *m_folderButton = nullptr;
    QToolButton *m_secondButton = nullptr;
    QSpinBox *m_daily = nullptr;
    QSpinBox *m_weekly = nullptr;
    QSpinBox *m_monthly = nullptr;
};

} // namespace vd
