#pragma once

#include "data/changelog.h"
#include "widgets/modaldialog.h"

#include <QList>
#include <QPair>

#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace vd {

class Database;
class Dataset;
namespace ui {
class DataGrid;
}

// "История изменений": the changes of one record, newest first, each with
// its fields in the user's words; or, with "Удалённые записи", every
// deletion in the record's table, from which "Вернуть запись" brings one
// back.
class THistoryFrm : public ui::ModalDialog {
    Q_OBJECT
public:
    explicit THistoryFrm(QWidget *parent = nullptr);

    // What to show: the record (table and GUID) and the captions of its
    // fields, in the order to list them. `broughtBack` runs after a record
    // was put back, with its GUID.
    void setRecord(Database *db, const QString &table, const QString &guid,
                   const QList<QPair<QString, QString>> &captions);
    void setBroughtBack(std::function<void(const QString &guid)> broughtBack) {
        m_broughtBack = std::move(broughtBack);
    }

    QTreeWidget *list() const { return m_list; }
    QLabel *notice() const { return m_notice; }
    QCheckBox *deletedOnly() const { return m_deleted; }
    QPushButton *bringBackButton() const { return m_bringBack; }

    void reload();
    void bringBackClick();

private:
    Database *m_db = nullptr;
    QString m_table;
    QString m_guid;
    QList<QPair<QString, QString>> m_captions;
    std::vector<changelog::Change> m_changes;
    std::function<void(const QString &)> m_broughtBack;
    QTreeWidget *m_list = nullptr;
    QLabel *m_notice = nullptr;
    QCheckBox *m_deleted = nullptr;
    QPushButton *m_bringBack = nullptr;
    QPushButton *m_close = nullptr;
};

// The history of a grid's current row, its fields named by the grid's
// column captions; a record brought back is shown in the grid.
void showRowHistory(ui::DataGrid &grid);
// The same for a dataset's current row with given captions (the editors).
void showRecordHistory(QWidget *parent, Dataset &dataset, const QList<QPair<QString, QString>> &captions);

} // namespace vd
