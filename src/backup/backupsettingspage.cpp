/*
 * Lays out the backup settings at fixed positions and keeps them in step with the stored values.
 * load() fills the fields from the settings' reader, and save() gathers all five fields and writes
 * them together, whichever one was changed. A finished folder edit, a chosen folder or a changed
 * number leads to save(), while m_loading keeps load() from setting it off.
 */
#include "backupsettingspage.h"

#include "backup/core/backupsettings.h"
#include "platform/settings.h"
#include "widgets/guard.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>

namespace vd {

BackupSettingsPage::BackupSettingsPage(Settings &settings, QWidget *parent) : QWidget(parent), m_settings(settings) {
    setObjectName(QStringLiteral("BackupPage"));
    setAccessibleName(QStringLiteral("Резервные копии"));
    m_folder = folderRow(QStringLiteral("Папка резервных копий"), QStringLiteral("backupFolder"), 16, m_folderButton);
    m_second = folderRow(QStringLiteral("Вторая папка (USB-диск, сетевая папка)"), QStringLiteral("backupSecondFolder"),
                         72, m_secondButton);
    // Builds one captioned number row and returns its box. A stored number outside 0..999 is shown
    // clamped, and the clamped number is written back only with the next save.
    auto spin = [&](const QString &caption, const QString &name, int y) {
        auto *label = new QLabel(caption, this);
        label->move(16, y + 3);
        label->resize(label->sizeHint());
        auto *box = new QSpinBox(this);
        box->setObjectName(name);
        box->setAccessibleName(caption);
        box->setRange(0, 999);
        box->setGeometry(300, y, 70, box->sizeHint().height());
        label->setBuddy(box);
        connect(box, &QSpinBox::valueChanged, this, [this] { guarded(this, [this] { save(); }); });
        return box;
    };
    m_daily = spin(QStringLiteral("Хранить ежедневных копий"), QStringLiteral("backupDaily"), 136);
    m_weekly = spin(QStringLiteral("Хранить еженедельных копий"), QStringLiteral("backupWeekly"), 168);
    m_monthly = spin(QStringLiteral("Хранить ежемесячных копий"), QStringLiteral("backupMonthly"), 200);
    guarded(this, [this] { load(); });
}

QLineEdit *BackupSettingsPage::folderRow(const QString &caption, const QString &name, int y, QToolButton *&button) {
    auto *label = new QLabel(caption, this);
    label->move(16, y);
    label->resize(label->sizeHint());
    auto *edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setAccessibleName(caption);
    // At least 21 pixels high, which leaves the button inside 17 with 2 pixels free above and
    // below.
    const int h = qMax(21, edit->sizeHint().height());
    edit->setGeometry(16, y + 19, 385, h);
    label->setBuddy(edit);
    button = new QToolButton(edit);
    button->setObjectName(name + QStringLiteral("Button"));
    button->setText(QStringLiteral("…"));
    button->setAccessibleName(QStringLiteral("Выбрать: ") + caption);
    button->setToolTip(button->accessibleName());
    button->setCursor(Qt::ArrowCursor);
    // The button is a child of the edit, so these are the edit's own coordinates: it spans 361 to
    // 383 of 385 pixels. The text margin below keeps a long path from running under it.
    button->setGeometry(385 - 24, 2, 22, h - 4);
    edit->setTextMargins(0, 0, 22, 0);
    connect(edit, &QLineEdit::editingFinished, this, [this] { guarded(this, [this] { save(); }); });
    connect(button, &QToolButton::clicked, this, [this, edit] { chooseFolder(edit); });
    return edit;
}

void BackupSettingsPage::chooseFolder(QLineEdit *edit) {
    const QString folder = QFileDialog::getExistingDirectory(this, edit->accessibleName(), edit->text());
    // A cancelled dialog gives an empty string; the folder entered before stays.
    if (folder.isEmpty())
        return;
    edit->setText(folder);
    // setText() does not emit editingFinished, so the chosen folder has to be saved here.
    guarded(this, [this] { save(); });
}

void BackupSettingsPage::load() {
    const backup::BackupSettings s = backup::loadBackupSettings(m_settings.reader(), m_settings.dataFolder());
    // setValue() emits valueChanged at once. Without the flag, setting the daily box would save
    // while the weekly and monthly boxes still hold their old numbers.
    m_loading = true;
    m_folder->setText(s.folder);
    m_second->setText(s.secondFolder);
    m_daily->setValue(s.policy.daily);
    m_weekly->setValue(s.policy.weekly);
    m_monthly->setValue(s.policy.monthly);
    m_loading = false;
}

void BackupSettingsPage::save() {
    if (m_loading)
        return;
    backup::BackupSettings s;
    s.folder = m_folder->text().trimmed();
    s.secondFolder = m_second->text().trimmed();
    s.policy = {m_daily->value(), m_weekly->value(), m_monthly->value()};
    backup::saveBackupSettings(s, m_settings.writer());
}

void BackupSettingsPage::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    guarded(this, [this] { load(); });
}

} // namespace vd
