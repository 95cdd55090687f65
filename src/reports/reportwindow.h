#pragma once

#include "reports/core/reporttable.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QWidget>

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

class QChartView;
class QChart;

namespace vd {
class Database;
}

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

// The window of one report: the period ("Весь период" by default) and the
// statuses at its top, for revenue by lawyer the periods' length too; the
// table and its chart side by side; print preview, PDF and export.
class ReportWindow : public QWidget {
    Q_OBJECT
public:
    // `statuses`: the statuses to offer (every one chosen at first).
    ReportWindow(ReportKind kind, Database *db, const QStringList &statuses, QWidget *parent = nullptr);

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

    // Commands of the window's buttons.
    void printPreview();
    void savePdf();
    void exportReport();
    // Draws the report (title, chart, table over as many pages as needed);
    // returns the number of pages.
    int render(QPagedPaintDevice *device);
    void writePdf(const QString &path);

private:
    void buildChart();
    QString periodText() const;
    void updateStatusCaption();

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
    bool m_sized = false;
};

} // namespace vd::reports
