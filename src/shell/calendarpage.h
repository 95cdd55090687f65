#pragma once

#include "platform/calendar.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;

namespace vd {

// The settings dialog's page for the calendar that the task export writes to:
// an iCalendar file or a CalDAV calendar.
class CalendarSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit CalendarSettingsPage(QWidget *parent = nullptr);

    void load(const CalendarSettings &settings);
    CalendarSettings settings() const;

    QRadioButton *icsButton() const { return m_ics; }
    QRadioButton *calDavButton() const { return m_calDav; }
    QLineEdit *pathEdit() const { return m_path; }
    QToolButton *browseButton() const { return m_browse; }
    QLineEdit *urlEdit() const { return m_url; }

signals:
    // The user changed the kind, the file or the address.
    void changed();

private:
    void browse();
    void updateEnabled();

    QRadioButton *m_ics;
    QRadioButton *m_calDav;
    QLabel *m_pathLabel;
    QLineEdit *m_path;
    QToolButton *m_browse;
    QLabel *m_urlLabel;
    QLineEdit *m_url;
    QLabel *m_hint;
    bool m_loading = false;
};

} // namespace vd
