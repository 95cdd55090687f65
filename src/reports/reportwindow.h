#pragma once

#include "reports/core/reporttable.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QDate>
#include <QWidget>

#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QMenu;
class QPagedPaintDevice;
class QPainter;
class QTableView;
class QToolButton;
class QPushButton;
class QSplitter;
class QTimer;

class QChartView;
class QChart;
class QLabel;
class QValueAxis;

namespace vd {
class Database;
class Dataset;
} // namespace vd

namespace vd::reports {

// A report table for a view: amounts in the Russian form, right-aligned,
// the totals row bold. Every call is O(1).
class ReportModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setTable(ReportTable table);
    const ReportTable &table() const { return m_table; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    ReportTable m_table;
};

// A value axis from zero in round steps (1, 2, 2.5 or 5 times a power of
// ten) that holds `largest`, about `ticks` steps long.
struct AxisSteps {
    double top = 0;
    double step = 0;
};
AxisSteps roundAxis(double largest, int ticks = 5);

// Colours told apart at a glance, for the slices of a pie (repeated after
// the last).
QColor sliceColor(int index);

// The window of one report: the period ("Весь период" by default) and the
// statuses at its top, for revenue by lawyer the periods' length too; a
// header naming the period and the statuses counted; the table and its
// chart side by side; print preview, PDF and export.
class ReportWindow : public QWidget {
    Q_OBJECT
public:
    // `statuses`: the statuses to offer. A revenue report counts the
    // received ones at first (receivedStatuses), the debts every one.
    ReportWindow(ReportKind kind, Database *db, const QStringList &statuses, QWidget *parent = nullptr);

    // Runs the report again whenever one of these datasets stores, deletes
    // or re-reads rows of its own accord (an edit of a bill or payment, a
    // change from another workstation); an open window at once, a hidden
    // one when it is shown again. A re-read for a new filter of the ledger
    // is not a change and is left alone.
    void followChanges(const std::vector<Dataset *> &datasets);
    // The data behind the report changed: it is run again shortly.
    void dataChanged();
    // A run of the report is waiting for the window to be shown, or for the
    // burst of changes to end.
    bool isStale() const { return m_stale; }

    ReportKind kind() const { return m_kind; }
    // The day debts are aged on (today unless set; the period's end when
    // that is earlier).
    void setToday(QDate today);

    // Runs the report again over the choices at the top.
    void refresh();
    ReportFilter filter() const;
    const ReportTable &table() const { return m_model->table(); }
    ReportModel *model() const { return m_model; }

    QCheckBox *wholePeriodBox() const { return m_whole; }
    QDateEdit *fromEdit() const { return m_from; }
    QDateEdit *toEdit() const { return m_to; }
    QComboBox *bucketBox() const { return m_bucket; } // null but for revenue by lawyer
    QMenu *statusMenu() const { return m_statusMenu; }
    QTableView *tableView() const { return m_view; }
    QChartView *chartView() const { return m_chartView; }
    QLabel *header() const { return m_header; }
    // The header's text: the period, the statuses counted, the debts' day.
    QString headerText() const;

    // Commands of the window's buttons.
    void printPreview();
    void savePdf();
    void exportReport();
    // Draws the report (title, chart, table over as many pages as needed);
    // returns the number of pages.
    int render(QPagedPaintDevice *device);
    void writePdf(const QString &path);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildChart();
    void fitColumns();
    void updateStatusCaption();
    void runWhenIdle();

    ReportKind m_kind;
    Database *m_db;
    QDate m_today;
    QCheckBox *m_whole = nullptr;
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
    QComboBox *m_bucket = nullptr;
    QToolButton *m_statusButton = nullptr;
    QMenu *m_statusMenu = nullptr;
    QTableView *m_view = nullptr;
    ReportModel *m_model = nullptr;
    QChartView *m_chartView = nullptr;
    QSplitter *m_split = nullptr;
    QLabel *m_header = nullptr;
    std::vector<Dataset *> m_followed;
    QTimer *m_changeTimer = nullptr;
    bool m_sized = false;
    bool m_stale = false;
};

} // namespace vd::reports
