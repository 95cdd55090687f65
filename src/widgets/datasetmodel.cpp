/*
 * Presents a dataset to Qt views by turning its signals into the model's own begin and end
 * notifications. attach() makes the connections and detach() drops them, so setDataset() can swap
 * the source inside one model reset. Reads pass through active(), which makes the model look empty
 * while no open dataset is set or a reset is running. An edit from a view reaches writeValue()
 * through setData(); it moves the dataset's current row and opens an edit there, and submit()
 * later closes that edit.
 */
#include "datasetmodel.h"

#include "core/gridformat.h"
#include "data/dataset.h"
#include "guard.h"

#include <QWidget>

namespace vd::ui {

DatasetModel::DatasetModel(QObject *parent) : QAbstractTableModel(parent) {}

DatasetModel::DatasetModel(Dataset *dataset, QObject *parent) : QAbstractTableModel(parent) {
    setDataset(dataset);
}

DatasetModel::~DatasetModel() {
    detach();
}

void DatasetModel::setDataset(Dataset *dataset) {
    if (dataset == m_ds)
        return;
    beginResetModel();
    // The old connections go before the pointer changes, so no signal of the old dataset can reach
    // a lambda that already works on the new one.
    detach();
    m_ds = dataset;
    attach();
    endResetModel();
}

void DatasetModel::setEditable(bool on) {
    if (on == m_editable)
        return;
    m_editable = on;
    // Flags have no change signal of their own, so the whole range is reported as changed to make
    // the views ask again. An empty model is skipped because its last row would be -1, which gives
    // an invalid index.
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

bool DatasetModel::active() const {
    // A running reset counts as inactive: a view that asks between aboutToReset and resetDone gets
    // zero rows instead of reading rows that may be half replaced.
    return m_ds && m_ds->isActive() && !m_inReset;
}

void DatasetModel::attach() {
    if (!m_ds)
        return;
    Dataset *ds = m_ds;
    m_connections << connect(ds, &Dataset::aboutToReset, this, [this] {
        // A second announcement is ignored, so that each beginResetModel() made here is matched by
        // one endResetModel().
        if (m_inReset)
            return;
        beginResetModel();
        // Raised after beginResetModel(), so that whoever listens to modelAboutToBeReset can still
        // read the old rows.
        m_inReset = true;
    });
    m_connections << connect(ds, &Dataset::resetDone, this, [this] {
        if (!m_inReset) {
            // A reset that was not announced: still tell the views.
            beginResetModel();
        }
        // Must fall before endResetModel(): views read the row count again during that call, and
        // active() would still make it 0.
        m_inReset = false;
        endResetModel();
    });
    // Qt takes the first and last row inclusive, so passing the row twice announces a single one:
    // row 3 gives the range 3 to 3.
    m_connections << connect(ds, &Dataset::rowAboutToBeInserted, this,
                             [this](int row) { beginInsertRows({}, row, row); });
    m_connections << connect(ds, &Dataset::rowInserted, this, [this](int) { endInsertRows(); });
    m_connections << connect(ds, &Dataset::rowAboutToBeRemoved, this,
                             [this](int row) { beginRemoveRows({}, row, row); });
    m_connections << connect(ds, &Dataset::rowRemoved, this, [this](int) { endRemoveRows(); });
    m_connections << connect(ds, &Dataset::rowChanged, this, [this](int row) {
        // Drops a row the model does not show, such as -1, or any row during a reset, when
        // rowCount() is 0.
        if (row >= 0 && row < rowCount() && columnCount() > 0)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    // destroyed comes from QObject's destructor, when the Dataset part is already gone, so nothing
    // may be called on it here. The connections end with their sender and need no disconnect.
    m_connections << connect(ds, &QObject::destroyed, this, [this] {
        beginResetModel();
        m_connections.clear();
        m_ds = nullptr;
        m_inReset = false;
        endResetModel();
    });
}

void DatasetModel::detach() {
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    // The resetDone that would have cleared this can no longer arrive; left set, it would keep the
    // model empty under the next dataset.
    m_inReset = false;
}

int DatasetModel::rowCount(const QModelIndex &parent) const {
    if (parent.isValid() || !active())
        return 0;
    return m_ds->rowCount();
}

int DatasetModel::columnCount(const QModelIndex &parent) const {
    if (parent.isValid() || !active())
        return 0;
    return m_ds->fieldCount();
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.model() != this || !active())
        return {};
    const FieldDef &f = m_ds->field(index.column());
    const bool boolean = f.kind == FieldKind::Boolean;
    switch (role) {
    case Qt::DisplayRole:
        // A boolean cell shows its check box alone; its words are given only to assistive tools,
        // through the accessible text.
        if (boolean)
            return {};
        return formatValue(m_ds->valueAt(index.row(), index.column()));
    case Qt::AccessibleTextRole: {
        const QVariant v = m_ds->valueAt(index.row(), index.column());
        if (boolean)
            return v.toBool() ? QStringLiteral("Да") : QStringLiteral("Нет");
        return formatValue(v);
    }
    case Qt::EditRole:
        return m_ds->valueAt(index.row(), index.column());
    case Qt::CheckStateRole:
        if (!boolean)
            return {};
        return m_ds->valueAt(index.row(), index.column()).toBool() ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        if (f.kind == FieldKind::Float || f.kind == FieldKind::Integer)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    default:
        return {};
    }
}

bool DatasetModel::writeValue(int row, int field, const QVariant &value) {
    if (!active() || row < 0 || row >= m_ds->rowCount() || field < 0 || field >= m_ds->fieldCount())
        return false;
    return vd::guarded(errorParent(), [&] {
        // value(), edit() and setValue() below take no row number and work on the current row, so
        // the move has to come first.
        if (m_ds->currentRow() != row)
            m_ds->setCurrentRow(row);
        // An editor closed without a change writes its value back: that is
        // no change, and must not make an untouched new row one to store.
        const bool empty = !value.isValid() || value.toString().isEmpty();
        // A null field and an emptied editor may differ as variants, so two empty texts also count
        // as equal. The shortcut holds only for an open, still unmodified edit; once something was
        // changed, an equal value is written too.
        if (m_ds->isEditing() && !m_ds->isModified() &&
            (m_ds->value(field) == value || (empty && m_ds->value(field).toString().isEmpty())))
            return;
        if (!m_ds->isEditing())
            m_ds->edit();
        m_ds->setValue(field, value);
    });
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (!index.isValid() || index.model() != this || !active() || !m_editable)
        return false;
    if (role == Qt::CheckStateRole) {
        if (m_ds->field(index.column()).kind != FieldKind::Boolean)
            return false;
        // Qt::Checked is 2, so 2 stores true, while 0 and the partial state 1 store false.
        return writeValue(index.row(), index.column(), value.toInt() == Qt::Checked);
    }
    if (role != Qt::EditRole)
        return false;
    return writeValue(index.row(), index.column(), value);
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || !active())
        return {};
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= columnCount())
            return {};
        return m_ds->field(section).name;
    }
    return {};
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const {
    if (!index.isValid() || index.model() != this || !active())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (m_editable && m_ds->field(index.column()).writable) {
        // A boolean never gets ItemIsEditable, so views open no text editor on it; its change
        // arrives in setData() under CheckStateRole.
        if (m_ds->field(index.column()).kind == FieldKind::Boolean)
            f |= Qt::ItemIsUserCheckable;
        else
            f |= Qt::ItemIsEditable;
    }
    return f;
}

bool DatasetModel::submit() {
    // Having nothing to post counts as success, so closing an editor without an open edit is not
    // reported as a failure.
    if (!active() || !m_ds->isEditing())
        return true;
    // An unmodified edit is cancelled: an untouched new row is dropped.
    return vd::guarded(errorParent(), [this] { m_ds->checkBrowseMode(); });
}

QWidget *DatasetModel::errorParent() const {
    // The qualifier is needed because the model's parent(const QModelIndex &) hides QObject's. A
    // missing parent, or one that is no widget, gives null.
    return qobject_cast<QWidget *>(QObject::parent());
}

// An editor closed with Escape reverts only its own cell; the row's edit
// stays open until it is posted or cancelled through the dataset.
void DatasetModel::revert() {}

} // namespace vd::ui
