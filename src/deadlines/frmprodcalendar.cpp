/*
 * Shows one year of the production calendar as twelve month tables and imports a year from a file.
 * reload() takes the calendar from the database, or the built-in one if no database is open, fills
 * the year box and hands over to showYear(), which draws every day. The year box calls showYear()
 * directly, while an import goes through reload(), because the calendar held in m_calendar has to
 * be read again.
 */
#include "frmprodcalendar.h"

#include "data/database.h"
#include "data/error.h"
#include "widgets/dialogs.h"
#include "widgets/guard.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vd {

using namespace deadlines;

namespace {

// The legend and showYear() share these colours, so the key below the months matches the cells.
const QColor kOff(0xf4, 0xb6, 0xb6);      // a holiday or a weekend
const QColor kMoved(0xf6, 0xd0, 0x8c);    // a day off moved here
const QColor kShort(0xfa, 0xf0, 0x9c);    // a shortened working day
const QColor kWorkWeek(0xb8, 0xe0, 0xb0); // a working Saturday or Sunday

QLabel *legend(QWidget *parent, const QColor &colour, const QString &text) {
    // The colour goes in by its name, "#f4b6b6" for kOff. The text is escaped because the label is
    // read as HTML.
    auto *l = new QLabel(QStringLiteral("<span style=\"background:%1\">&nbsp;&nbsp;&nbsp;&nbsp;</span> %2")
                             .arg(colour.name(), text.toHtmlEscaped()),
                         parent);
    return l;
}

} // namespace

TProdCalendarFrm::TProdCalendarFrm(QWidget *parent) : ui::ModalDialog(parent) {
    setObjectName(QStringLiteral("TProdCalendarFrm"));
    setWindowTitle(QStringLiteral("Производственный календарь"));
    auto *lay = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    m_years = new QComboBox(this);
    m_years->setObjectName(QStringLiteral("YearBox"));
    m_years->setAccessibleName(QStringLiteral("Год"));
    top->addWidget(new QLabel(QStringLiteral("Год:"), this));
    top->addWidget(m_years);
    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("YearInfo"));
    top->addWidget(m_info, 1);
    m_import = new QPushButton(QStringLiteral("Импортировать…"), this);
    m_import->setObjectName(QStringLiteral("ImportButton"));
    top->addWidget(m_import);
    lay->addLayout(top);

    const QLocale ru(QLocale::Russian, QLocale::Russia);
    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    for (int m = 1; m <= 12; ++m) {
        auto *box = new QVBoxLayout;
        const QString name = ru.standaloneMonthName(m);
        // The locale gives Russian month names in lower case, so the first letter is raised: "май"
        // becomes "Май".
        auto *caption = new QLabel(QStringLiteral("<b>%1</b>").arg(name.left(1).toUpper() + name.mid(1)), this);
        caption->setAlignment(Qt::AlignCenter);
        box->addWidget(caption);
        // Six weeks are needed: a month of 31 days that begins on a Sunday starts in cell 6 and
        // ends in cell 36, which is row 5, column 1.
        auto *t = new QTableWidget(6, 7, this);
        t->setObjectName(QStringLiteral("Month%1").arg(m));
        t->setAccessibleName(name);
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->setSelectionMode(QAbstractItemView::NoSelection);
        t->setFocusPolicy(Qt::TabFocus);
        t->verticalHeader()->hide();
        t->setHorizontalHeaderLabels({QStringLiteral("Пн"), QStringLiteral("Вт"), QStringLiteral("Ср"),
                                      QStringLiteral("Чт"), QStringLiteral("Пт"), QStringLiteral("Сб"),
                                      QStringLiteral("Вс")});
        t->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        t->horizontalHeader()->setDefaultSectionSize(32);
        t->setTextElideMode(Qt::ElideNone);
        t->verticalHeader()->setDefaultSectionSize(22);
        t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The scroll bars are off, so the size has to hold the whole grid: 7 columns of 32 make
        // 224, and 4 more for the frame. The height adds up the same way from 6 rows of 22 and the
        // header. A change of the section sizes above must be repeated here.
        t->setFixedSize(32 * 7 + 4, 22 * 6 + t->horizontalHeader()->sizeHint().height() + 4);
        box->addWidget(t);
        m_months[m - 1] = t;
        // Three rows of four months: May, with m = 5, goes to row 1, column 0.
        grid->addLayout(box, (m - 1) / 4, (m - 1) % 4);
    }
    lay->addLayout(grid);

    auto *legends = new QHBoxLayout;
    legends->addWidget(legend(this, kOff, QStringLiteral("выходной или праздник")));
    legends->addWidget(legend(this, kMoved, QStringLiteral("перенесённый выходной")));
    legends->addWidget(legend(this, kShort, QStringLiteral("сокращённый день (*)")));
    legends->addWidget(legend(this, kWorkWeek, QStringLiteral("рабочая суббота или воскресенье")));
    legends->addStretch(1);
    lay->addLayout(legends);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *close = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("CloseButton"));
    connect(buttons, &QDialogButtonBox::rejected, this, &TProdCalendarFrm::reject);
    lay->addWidget(buttons);

    connect(m_years, &QComboBox::currentIndexChanged, this, [this] {
        const int y = m_years->currentData().toInt();
        // An empty box gives 0, which is no year, and the year already on show is not drawn again.
        if (y && y != m_year)
            guarded(this, [&] { showYear(y); });
    });
    connect(m_import, &QPushButton::clicked, this, [this] { guarded(this, [this] { importFile(); }); });
}

void TProdCalendarFrm::attach(Database *db) {
    m_db = db;
}

void TProdCalendarFrm::reload(int year) {
    // Without an open database the window still works as a view of the built-in calendar; only the
    // import needs the database.
    m_calendar = m_db && m_db->isOpen() ? ProductionCalendar::forDatabase(*m_db) : ProductionCalendar::builtIn();
    const QList<int> years = m_calendar.years();
    {
        // Refilling the box changes its current index, which would draw a year before the one
        // wanted is known.
        const QSignalBlocker block(m_years);
        m_years->clear();
        for (int y : years)
            m_years->addItem(QString::number(y), y);
    }
    // Year 0 asks for a choice: the current year if the calendar knows it, otherwise the last in
    // the list. For an empty list value(-1) gives 0, and then nothing is drawn.
    if (!year)
        year =
            m_calendar.knows(QDate::currentDate().year()) ? QDate::currentDate().year() : years.value(years.size() - 1);
    // No year counts as shown until showYear() gets through its lookup. If that throws, picking
    // any year in the box still draws it.
    m_year = 0;
    if (year)
        showYear(year);
}

void TProdCalendarFrm::showYear(int year) {
    const CalendarYear &y = m_calendar.year(year);
    m_year = year;
    {
        // When reload() is the caller the box has yet to follow; the blocker keeps this from
        // coming back here through its signal.
        const QSignalBlocker block(m_years);
        m_years->setCurrentIndex(m_years->findData(year));
    }
    m_info->setText(QStringLiteral("%1 календарь · нерабочих дней: %2")
                        .arg(y.imported ? QStringLiteral("Импортированный") : QStringLiteral("Встроенный"))
                        .arg(y.nonWorkingDays()));
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    for (int m = 1; m <= 12; ++m) {
        QTableWidget *t = m_months[m - 1];
        // Drops the items of the former year but keeps the headers and the 6 by 7 grid, so the
        // cells before the first and after the last day stay blank.
        t->clearContents();
        const QDate first(year, m, 1);
        // dayOfWeek() counts from Monday as 1, so the offset is the number of blank cells before
        // the first. A month that begins on a Friday has offset 4, and its 4th day gets cell 4 + 4
        // - 1 = 7: row 1, column 0, a Monday.
        const int offset = first.dayOfWeek() - 1;
        for (QDate d = first; d.month() == m; d = d.addDays(1)) {
            const int cell = offset + d.day() - 1;
            auto *item = new QTableWidgetItem(QString::number(d.day()));
            item->setTextAlignment(Qt::AlignCenter);
            QString why;
            // Read only in the Holiday case, which relies on type() giving Holiday just for days
            // listed in y.days.
            const auto listed = y.days.constFind(d);
            switch (y.type(d)) {
            case DayType::Working:
                break;
            case DayType::Weekend:
                item->setBackground(kOff);
                why = QStringLiteral("выходной");
                break;
            case DayType::Holiday:
                if (listed->movedFrom.isValid()) {
                    item->setBackground(kMoved);
                    why = QStringLiteral("выходной, перенесённый с %1")
                              .arg(listed->movedFrom.toString(QStringLiteral("dd.MM")));
                } else {
                    item->setBackground(kOff);
                    why = listed->holiday.isEmpty() ? QStringLiteral("нерабочий день") : listed->holiday;
                }
                break;
            case DayType::Shortened:
                item->setBackground(kShort);
                item->setText(item->text() + QLatin1Char('*'));
                // On a Saturday or Sunday the note says first that the day is a working one, since
                // the reader would take it for a day off.
                why = d.dayOfWeek() >= 6 ? QStringLiteral("рабочий день, сокращённый на час")
                                         : QStringLiteral("сокращённый на час рабочий день");
                break;
            case DayType::WorkingWeekend:
                item->setBackground(kWorkWeek);
                why = QStringLiteral("рабочий день");
                break;
            }
            if (!why.isEmpty())
                item->setToolTip(why);
            const QString date = ru.toString(d, QStringLiteral("d MMMM yyyy"));
            // The cell itself reads only "8" or "8*", so a screen reader is given the full date
            // and, where there is one, the reason that others get from the colour and the tooltip.
            item->setData(Qt::AccessibleTextRole, why.isEmpty() ? date : date + QStringLiteral(": ") + why);
            t->setItem(cell / 7, cell % 7, item);
        }
    }
}

void TProdCalendarFrm::importFile() {
    // Checked before the file dialog, so that the user does not choose a file that has nowhere to
    // go.
    if (!m_db || !m_db->isOpen())
        throw Error(QStringLiteral("База данных не открыта: импортировать календарь некуда"));
    const QString path = ui::dlg::openFile(this, QStringLiteral("Файл производственного календаря"), QString(),
                                           QStringLiteral("Календарь (*.xml);;Все файлы (*)"));
    // An empty path means the dialog was cancelled, which is no error.
    if (path.isEmpty())
        return;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не удалось прочитать %1: %2").arg(path, f.errorString()));
    // If the import throws, reload() is not reached and the window keeps the year it was showing.
    // Otherwise the calendar is read again and opens at the year found in the file, whichever one
    // was on show before.
    const CalendarYear y = importCalendarYear(*m_db, f.readAll());
    reload(y.year);
}

} // namespace vd
