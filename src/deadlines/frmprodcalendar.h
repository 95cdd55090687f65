#pragma once

#include "deadlines/core/prodcalendar.h"
#include "widgets/modaldialog.h"

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace vd {

class Database;

// "Производственный календарь": a year as twelve months, the days off, the
// moved days off, the shortened days and the working weekends marked (each
// day's tooltip says why), the year's source and its count of days off, and
// "Импортировать…", which reads a year's file into the database.
class TProdCalendarFrm : public ui::ModalDialog {
    Q_OBJECT
public:
    explicit TProdCalendarFrm(QWidget *parent = nullptr);

    // The database whose imported years are shown and imported into.
    void attach(Database *db);
    // Re-reads the calendar and shows the year (the current one by default,
    // else the newest known).
    void reload(int year = 0);
    void showYear(int year);
    // "Импортировать…": a file chosen (ui::dlg::openFile), read and stored;
    // a damaged file is refused with its message and nothing changes.
    void importFile();

    int shownYear() const { return m_year; }
    QComboBox *yearBox() const { return m_years; }
    QLabel *infoLabel() const { return m_info; }
    QTableWidget *month(int m) const { return m_months[m - 1]; }
    QPushButton *importButton() const { return m_import; }

private:
    Database *m_db = nullptr;
    deadlines::ProductionCalendar m_calendar;
    int m_year = 0;
    QComboBox *m_years = nullptr;
    QLabel *m_info = nullptr;
    QPushButton *m_import = nullptr;
    QTableWidget *m_months[12] = {};
};

} // namespace vd
