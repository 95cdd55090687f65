#pragma once

#include "data/dataset.h"

#include <QAbstractTableModel>
#include <QPointer>

class QWidget;

namespace vd::ui {

// A table model over a dataset: one row per dataset row, one column per
// field (by field index). It follows every change of the dataset (moves,
// edits, inserts, deletes, refreshes, closing and reopening with another
// query) and may be switched to another dataset at any time. Editing
// through setData puts the dataset into edit and writes the value; errors
// of the dataset are shown in the standard error box (over the model's
// parent widget), never thrown.
class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DatasetModel(QObject *parent = nullptr);
    explicit DatasetModel(Dataset *dataset, QObject *parent = nullptr);
    ~DatasetModel() override;

    void setDataset(Dataset *dataset);
    Dataset *dataset() const { return m_ds; }
    // When off, no cell is editable (flags lack ItemIsEditable).
    void setEditable(bool on);
    bool isEditable() const { return m_editable; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Posts the row being edited (the view calls this when an editor is
    // closed with Enter); false when the post fails.
    bool submit() override;
    void revert() override;

    // Writes a value into one field of one row as a data-bound control does:
    // moves to the row, puts the dataset into edit, sets the value. False
    // (after the error box) when the dataset refuses.
    bool writeValue(int row, int field, const QVariant &value);

private:
    void attach();
    void detach();
    bool active() const;
    QWidget *errorParent() const;

    QPointer<Dataset> m_ds;
    bool m_editable = true;
    bool m_inReset = false;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace vd::ui
