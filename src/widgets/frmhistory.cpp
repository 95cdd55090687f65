/*
 * Shows the change log of one record, or every deletion in its table, in a modal dialog, and puts
 * a deleted record back on request. The free functions at the end take the current row's GUID,
 * pass the payments gate where needed and run the dialog; setRecord has to come before exec
 * because it does the first load. reload fills the tree and m_changes together, so a top-level
 * row's index is also the index of its change, and both the button's state and bringBackClick rely
 * on that. After a record is put back, a callback lets the calling dataset refresh and move to it.
 */
#include "frmhistory.h"

#include "widgets/moneygate.h"

#include "data/dataset.h"
#include "data/error.h"
#include "widgets/core/historytext.h"
#include "widgets/datagrid.h"
#include "widgets/guard.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vd {

THistoryFrm::THistoryFrm(QWidget *parent) : ui::ModalDialog(parent) {
    setObjectName(QStringLiteral("HistoryFrm"));
    setWindowTitle(QStringLiteral("История изменений"));
    resize(720, 420);
    auto *layout = new QVBoxLayout(this);
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("historyNotice"));
    m_notice->setWordWrap(true);
    m_notice->hide();
    layout->addWidget(m_notice);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("changeList"));
    m_list->setAccessibleName(QStringLiteral("История изменений"));
    m_list->setColumnCount(3);
    m_list->setHeaderLabels({QStringLiteral("Когда"), QStringLiteral("Что"), QStringLiteral("Кто")});
    m_list->setUniformRowHeights(true);
    m_list->setColumnWidth(0, 230);
    m_list->setColumnWidth(1, 110);
    layout->addWidget(m_list);
    auto *bottom = new QHBoxLayout;
    m_deleted = new QCheckBox(QStringLiteral("Удалённые записи таблицы"), this);
    m_deleted->setObjectName(QStringLiteral("deletedOnly"));
    m_deleted->setAccessibleName(m_deleted->text());
    bottom->addWidget(m_deleted);
    bottom->addStretch();
    m_bringBack = new QPushButton(QStringLiteral("Вернуть запись"), this);
    m_bringBack->setObjectName(QStringLiteral("bringBackButton"));
    m_bringBack->setAccessibleName(m_bringBack->text());
    m_bringBack->setEnabled(false);
    bottom->addWidget(m_bringBack);
    m_close = new QPushButton(QStringLiteral("Закрыть"), this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setAccessibleName(m_close->text());
    bottom->addWidget(m_close);
    layout->addLayout(bottom);

    connect(m_deleted, &QCheckBox::toggled, this, [this] { guarded(this, [this] { reload(); }); });
    // Field lines are children of their change, so the selection is first traced up to the
    // top-level row. Selecting a field line under the third change gives i = 2 and tests
    // m_changes[2]. With no current item i is -1 and the button is disabled.
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        while (item && item->parent())
            item = item->parent();
        const int i = item ? m_list->indexOfTopLevelItem(item) : -1;
        m_bringBack->setEnabled(i >= 0 && i < int(m_changes.size()) &&
                                m_changes[size_t(i)].action == changelog::Action::Delete);
    });
    connect(m_bringBack, &QPushButton::clicked, this, [this] { guarded(this, [this] { bringBackClick(); }); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

void THistoryFrm::setRecord(Database *db, const QString &table, const QString &guid,
                            const QList<QPair<QString, QString>> &captions) {
    m_db = db;
    m_table = table;
    m_guid = guid;
    m_captions = captions;
    setWindowTitle(QStringLiteral("История изменений: %1").arg(history::tableCaption(table)));
    // reload works only from the members, so all of them have to be set before this call.
    reload();
}

void THistoryFrm::reload() {
    // Tree and vector are emptied together to keep their indexes matched. The button is switched
    // off too, since the selection it judged is gone.
    m_list->clear();
    m_changes.clear();
    m_bringBack->setEnabled(false);
    if (!m_db || !m_db->isOpen())
        return;
    if (!changelog::available(*m_db)) {
        m_notice->setText(QStringLiteral("История изменений не ведётся: в этой базе данных нет таблицы changes. "
                                         "Её добавляет команда «vendrake-db upgrade ПУТЬ_К_БАЗЕ»; изменения, "
                                         "сделанные до этого, не записаны."));
        m_notice->show();
        // Deletions are read from the same log, so the other mode would have nothing to show
        // either.
        m_deleted->setEnabled(false);
        return;
    }
    // The deletions mode ignores m_guid and covers the whole table; the normal mode needs the GUID
    // as well.
    m_changes =
        m_deleted->isChecked() ? changelog::deletionsIn(*m_db, m_table) : changelog::historyOf(*m_db, m_table, m_guid);
    // The text is set in both cases but is seen only when the list came back empty, and it names
    // the mode that found nothing.
    m_notice->setVisible(m_changes.empty());
    m_notice->setText(m_deleted->isChecked() ? QStringLiteral("Удалённых записей в истории нет.")
                                             : QStringLiteral("Изменений этой записи в истории нет."));
    for (const changelog::Change &c : m_changes) {
        // Giving m_list as the parent appends the row, so the n-th change becomes top-level row n.
        // Filtering or sorting the rows here would break the lookup by index.
        auto *item = new QTreeWidgetItem(m_list, {c.when.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                                                  history::actionText(c.action), history::authorText(c)});
        for (const QString &line : history::fieldLines(c, m_captions))
            new QTreeWidgetItem(item, {line});
        item->setFirstColumnSpanned(false);
        item->setExpanded(true);
        // A field line has text in the first column only. Spanning lets it run across all three
        // columns instead of being cut at the width of the date column.
        for (int i = 0; i < item->childCount(); ++i)
            item->child(i)->setFirstColumnSpanned(true);
    }
}

// Puts back the change that the selected row or field line belongs to. The action is not tested
// here: the button is enabled for deletions only, so other callers must select a deletion first.
void THistoryFrm::bringBackClick() {
    QTreeWidgetItem *item = m_list->currentItem();
    while (item && item->parent())
        item = item->parent();
    const int i = item ? m_list->indexOfTopLevelItem(item) : -1;
    if (!m_db || i < 0 || i >= int(m_changes.size()))
        return;
    // This has to be a copy: reload clears m_changes, and the GUID is still needed for the
    // callback after it.
    const changelog::Change deletion = m_changes[size_t(i)];
    // If this throws, the reload and the callback are skipped and the list stays as it was.
    changelog::bringBack(*m_db, deletion);
    reload();
    if (m_broughtBack)
        m_broughtBack(deletion.guid);
}

namespace {

// Checks that the dataset has a current row and an update table, then reads that row's GUID. A
// dataset without a GUID field gives an empty string rather than an error; the list of deletions
// still works then, as it needs only the table name.
QString currentGuid(Dataset &ds) {
    if (!ds.isActive() || ds.isEmpty())
        throw Error(QStringLiteral("Нет записи, историю которой можно показать"));
    if (ds.updateTable().isEmpty())
        throw Error(QStringLiteral("У этого списка нет истории изменений"));
    const int g = ds.fieldIndex(QStringLiteral("GUID"));
    return g < 0 ? QString() : ds.value(g).toString();
}

void runHistory(QWidget *parent, Dataset &ds, const QString &guid, const QList<QPair<QString, QString>> &captions) {
    // The history of a payment or a bill shows its amounts: past the
    // payments password only.
    if (ui::isMoneyTable(ds.updateTable()) && !ui::passMoneyGate())
        return;
    THistoryFrm dialog(parent);
    // exec runs its own event loop, in which the dataset could be destroyed. The QPointer then
    // turns null and the callback does nothing.
    QPointer<Dataset> dataset(&ds);
    dialog.setBroughtBack([dataset](const QString &back) {
        // A dataset under edit (an editor is open on it) is left alone: the
        // record shows when its list is next read.
        if (!dataset || !dataset->isActive() || dataset->isEditing())
            return;
        // The refresh comes first because the restored row must be read in before locate can find
        // it.
        dataset->refresh();
        dataset->locate(QStringLiteral("GUID"), back);
    });
    dialog.setRecord(ds.database(), ds.updateTable(), guid, captions);
    dialog.exec();
}

} // namespace

// Throws when the grid has no dataset or its dataset has no usable row, before any dialog is made.
void showRowHistory(ui::DataGrid &grid) {
    Dataset *ds = grid.dataset();
    if (!ds)
        throw Error(QStringLiteral("Нет записи, историю которой можно показать"));
    const QString guid = currentGuid(*ds);
    QList<QPair<QString, QString>> captions;
    // Pairs each bound, captioned column's database name with its caption, in column order. The
    // field's own column name is preferred and the grid's field name serves when that is empty.
    // Columns without a field or a caption are left out.
    for (int i = 0; i < grid.columnCount(); ++i) {
        const ui::GridColumn &c = grid.columnAt(i);
        const int f = ds->fieldIndex(c.field);
        if (f >= 0 && !c.caption.isEmpty())
            captions.append({ds->field(f).column.isEmpty() ? c.field : ds->field(f).column, c.caption});
    }
    runHistory(grid.window(), *ds, guid, captions);
}

void showRecordHistory(QWidget *parent, Dataset &dataset, const QList<QPair<QString, QString>> &captions) {
    // The GUID is worked out as an argument, so an unsuitable dataset raises its error before the
    // payments password is asked for.
    runHistory(parent, dataset, currentGuid(dataset), captions);
}

} // namespace vd
