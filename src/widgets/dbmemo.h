#pragma once

#include "data/dataset.h"

#include <QPlainTextEdit>
#include <QPointer>

namespace vd::ui {

// A multi-line text box bound to one text field of a dataset's current row.
// It shows the field's value and writes the typed text back when the edit
// ends (the box loses the focus, or commit() is called), putting a browsing
// dataset into edit first; a value the dataset refuses on leaving the box is
// shown in the standard error box. Leaving the box never cancels the record.
class DbMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit DbMemo(QWidget *parent = nullptr);
    // Binds the box to a field (the dataset may be switched at any time).
    void bind(Dataset *dataset, const QString &field);
    Dataset *dataset() const { return m_ds; }
    // Shows the field's value again, dropping any text not yet written.
    void load();
    // Writes the text being typed into the record; throws what the dataset
    // throws.
    void commit();
    bool isDirty() const { return m_dirty; }

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    void reload();

    QPointer<Dataset> m_ds;
    QString m_field;
    QList<QMetaObject::Connection> m_connections;
    bool m_loading = false;
    bool m_dirty = false;
};

} // namespace vd::ui
