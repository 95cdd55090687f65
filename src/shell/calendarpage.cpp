/*
 * Builds a settings form that offers an iCalendar file or a CalDAV address, and converts it to and
 * from CalendarSettings. load() fills the widgets and settings() reads them back, so the widgets
 * themselves hold the values being edited. changed() is meant for the user's own actions:
 * m_loading silences the radio buttons while load() sets them, and the text fields are connected
 * to textEdited, which setText() does not emit. Every toggle and every load() also runs
 * updateEnabled(), so that only the fields of the chosen kind accept input.
 */
#include "calendarpage.h"

#include "widgets/dialogs.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vd {

CalendarSettingsPage::CalendarSettingsPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CalendarSettingsPage"));
    setAccessibleName(QStringLiteral("Календарь"));

    m_ics = new QRadioButton(QStringLiteral("Файл iCalendar (.ics)"), this);
    m_ics->setObjectName(QStringLiteral("rbCalendarIcs"));
    m_ics->setAccessibleName(m_ics->text());

    m_pathLabel = new QLabel(QStringLiteral("Файл календаря:"), this);
    m_pathLabel->setObjectName(QStringLiteral("lblCalendarFile"));
    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("edCalendarFile"));
    m_path->setAccessibleName(QStringLiteral("Файл календаря"));
    m_pathLabel->setBuddy(m_path);
    m_browse = new QToolButton(this);
    m_browse->setObjectName(QStringLiteral("btnCalendarFile"));
    m_browse->setText(QStringLiteral("..."));
    // The ellipsis says nothing when read aloud.
    m_browse->setAccessibleName(QStringLiteral("Выбрать файл календаря"));
    m_browse->setToolTip(m_browse->accessibleName());

    m_calDav = new QRadioButton(QStringLiteral("Календарь CalDAV"), this);
    m_calDav->setObjectName(QStringLiteral("rbCalendarCalDav"));
    m_calDav->setAccessibleName(m_calDav->text());

    m_urlLabel = new QLabel(QStringLiteral("Адрес календаря:"), this);
    m_urlLabel->setObjectName(QStringLiteral("lblCalendarUrl"));
    m_url = new QLineEdit(this);
    m_url->setObjectName(QStringLiteral("edCalendarUrl"));
    m_url->setAccessibleName(QStringLiteral("Адрес календаря"));
    m_url->setPlaceholderText(QStringLiteral("https://сервер/calendars/пользователь/календарь/"));
    m_urlLabel->setBuddy(m_url);

    m_hint = new QLabel(QStringLiteral("Имя пользователя и пароль для сервера CalDAV программа берёт из файла ~/.netrc "
                                       "(строка «machine сервер login имя password пароль») и сама их не хранит."),
                        this);
    m_hint->setObjectName(QStringLiteral("lblCalendarHint"));
    m_hint->setWordWrap(true);
    m_hint->setAccessibleName(m_hint->text());

    // Makes the two buttons exclusive: checking one unchecks the other, and both emit toggled.
    auto *group = new QButtonGroup(this);
    group->addButton(m_ics);
    group->addButton(m_calDav);

    auto *grid = new QGridLayout;
    grid->addWidget(m_ics, 0, 0, 1, 3);
    grid->addWidget(m_pathLabel, 1, 0);
    grid->addWidget(m_path, 1, 1);
    grid->addWidget(m_browse, 1, 2);
    grid->addWidget(m_calDav, 2, 0, 1, 3);
    grid->addWidget(m_urlLabel, 3, 0);
    grid->addWidget(m_url, 3, 1, 1, 2);
    grid->setColumnStretch(1, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_hint);
    layout->addStretch(1);

    const auto userChange = [this] {
        if (!m_loading)
            emit changed();
    };
    // Switching makes one button go off and the other on. Only the one going on reports, so a
    // switch emits changed() once.
    connect(m_ics, &QRadioButton::toggled, this, [this, userChange](bool on) {
        updateEnabled();
        if (on)
            userChange();
    });
    connect(m_calDav, &QRadioButton::toggled, this, [this, userChange](bool on) {
        updateEnabled();
        if (on)
            userChange();
    });
    connect(m_path, &QLineEdit::textEdited, this, userChange);
    connect(m_url, &QLineEdit::textEdited, this, userChange);
    connect(m_browse, &QToolButton::clicked, this, &CalendarSettingsPage::browse);

    // Comes after the connections and checks one of the buttons, so the form is in a valid state
    // before the first real load().
    load(CalendarSettings{});
}

void CalendarSettingsPage::load(const CalendarSettings &s) {
    m_loading = true;
    (s.kind == CalendarSettings::CalDav ? m_calDav : m_ics)->setChecked(true);
    // Both fields are filled whichever kind is chosen, so the unused value survives a load and
    // save. On Windows the path C:/cal/work.ics is shown with backslashes, and settings() turns
    // them back.
    m_path->setText(QDir::toNativeSeparators(s.icsPath));
    m_url->setText(s.calDavUrl);
    m_loading = false;
    // Checking a button that is already checked emits no toggled, so the enabled state is set here
    // in any case.
    updateEnabled();
}

// Both values are returned, trimmed but not checked: a chosen kind may come out with an empty path
// or address.
CalendarSettings CalendarSettingsPage::settings() const {
    CalendarSettings s;
    s.kind = m_calDav->isChecked() ? CalendarSettings::CalDav : CalendarSettings::IcsFile;
    s.icsPath = QDir::fromNativeSeparators(m_path->text().trimmed());
    s.calDavUrl = m_url->text().trimmed();
    return s;
}

void CalendarSettingsPage::browse() {
    const QString current = m_path->text().trimmed();
    // The dialog starts in the folder of the present file: /data/cal/work.ics gives /data/cal. An
    // empty field gives an empty folder name.
    const QString dir = current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
    bool accepted = false;
    // An existing calendar file is picked here; a new one is typed into the
    // editor and created on the first export.
    const QString chosen = ui::dlg::openFile(this, QStringLiteral("Файл календаря"), dir,
                                             QStringLiteral("Календарь iCalendar (*.ics);;Все файлы (*)"), &accepted);
    if (!accepted || chosen.isEmpty())
        return;
    // Set before changed() goes out, so a slot that calls settings() already gets the new path.
    // setText() does not report the edit itself, hence the signal in both branches below.
    m_path->setText(QDir::toNativeSeparators(chosen));
    if (!m_ics->isChecked())
        m_ics->setChecked(true); // emits changed() through the toggle
    else
        emit changed();
}

void CalendarSettingsPage::updateEnabled() {
    // Anything but the file choice counts as CalDAV. Disabled fields keep their text, so switching
    // there and back loses nothing.
    const bool ics = m_ics->isChecked();
    m_pathLabel->setEnabled(ics);
    m_path->setEnabled(ics);
    m_browse->setEnabled(ics);
    m_urlLabel->setEnabled(!ics);
    m_url->setEnabled(!ics);
}

} // namespace vd
