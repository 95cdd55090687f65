#pragma once

#include <QWidget>

class QLineEdit;
class QSpinBox;
class QToolButton;

namespace vd {

// The settings page "Резервные копии": the copy folder, a second folder that
// receives each copy too, and how many daily, weekly and monthly copies are
// kept. Read from the registry each time it is shown; every change is
// written at once.
class BackupSettingsPage : public QWidget {
    Q_OBJECT
public:
    // `dataFolder` gives the default copy folder.
    explicit BackupSettingsPage(const QString &dataFolder, QWidget *parent = nullptr);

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

    QString m_dataFolder;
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
