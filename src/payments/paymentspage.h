#pragma once

#include "payments/core/paymentfilter.h"

#include <QDate>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QRadioButton;
class QSplitter;

namespace vd {

class TDM;
namespace ui {
class DataGrid;
}

// Page 0 of the main window, "Сводная оплата": the filter panel (period,
// lawyers, status) beside the payments grid on qMain.
//
// What runs the filter: a period choice becoming chosen, the user changing a
// lawyer's check mark, the status drop-down's value changing. Nothing else:
// not the date pickers, not the rebuild of the lawyer list, not the payment
// commands.
class PaymentsPage : public QWidget {
    Q_OBJECT
public:
    explicit PaymentsPage(QWidget *parent = nullptr);
    ~PaymentsPage() override;

    // Remembers the data module; the grid shows qMain from the first filter
    // run (or the first chooseStatusEntry) on.
    void attach(TDM *dm);
    TDM *dataModule() const { return m_dm; }

    // Whether the signed-in person may read the ledger at all (a role
    // without payments may not: the server would refuse the read). Unset,
    // the ledger is readable.
    void setReadable(std::function<bool()> readable) { m_readable = std::move(readable); }

    // The filter run. Without a checked lawyer it leaves qMain as it is, and
    // tells the user when the list has lawyers but none is ticked; a
    // database error propagates (qMain is left closed).
    void RadioButton1Click();
    // Rebuilds the lawyer list from qLawyers, every item checked; runs no
    // filter. qLawyers ends on its last row. With an own lawyer set, the
    // list holds that lawyer alone.
    void RescanListLayers();
    // A Юрист's own lawyer (empty: everyone's ledger): the only lawyer the
    // filter offers, since the server gives them no other's payments.
    void setOwnLawyer(const QString &name) { m_ownLawyer = name; }
    // The status list: "Все" followed by the list file's entries; no entry
    // chosen until chooseStatusEntry.
    void fillStatusList(const QStringList &fileEntries);
    // The free period: to = today, from = today - 30 days.
    void setPeriodDates(QDate today);
    // Chooses a status entry as the program does; runs the filter (errors
    // propagate) only when the chosen entry changes.
    void chooseStatusEntry(int index);

    // The filter panel's side, and its width for the layout store.
    void swapPanelSide();
    bool isPanelOnLeft() const;
    int panelWidth() const;
    void setPanelWidth(int width);

    // The state of the panel.
    payments::Period chosenPeriod() const;
    QStringList checkedLawyers() const;
    // The status condition: none for "Все" (entry 0) or no entry, else the
    // chosen entry's text (which may be empty).
    std::optional<QString> chosenStatus() const;

    ui::DataGrid *grid() const { return m_grid; }
    QListWidget *lawyerList() const { return m_lawyers; }
    QComboBox *statusList() const { return m_status; }
    QRadioButton *periodButton(payments::Period period) const;
    QDateEdit *fromDate() const { return m_from; }
    QDateEdit *toDate() const { return m_to; }

    // The date the period choices count from (the local calendar date by
    // default).
    void setTodayProvider(std::function<QDate()> today) { m_today = std::move(today); }

    static constexpr int kPanelDesignWidth = 217;
    static constexpr int kPanelMinWidth = 200;

signals:
    // A double-click on the grid: the edit command.
    void editRequested();
    // The grid's context menu at a global position.
    void contextMenuRequested(const QPoint &globalPos);

private:
    void buildPanel();
    void buildGrid();
    void bindGrid();
    void userChangedFilter();

    TDM *m_dm = nullptr;
    std::function<bool()> m_readable;
    QSplitter *m_splitter = nullptr;
    QFrame *m_panel = nullptr;
    QGroupBox *m_periodBox = nullptr;
    QButtonGroup *m_periods = nullptr;
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
    QListWidget *m_lawyers = nullptr;
    QLabel *m_statusLabel = nullptr;
    QComboBox *m_status = nullptr;
    QWidget *m_gridBox = nullptr;
    ui::DataGrid *m_grid = nullptr;
    bool m_programChange = false;
    QString m_ownLawyer;
    int m_panelWidth = kPanelDesignWidth;
    std::function<QDate()> m_today;
};

} // namespace vd
