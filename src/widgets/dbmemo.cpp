/*
 * Keeps a plain-text editor in step with one field of a dataset's current row. Two flags steer it:
 * m_dirty marks typed text not yet written and holds back reloads that would overwrite it, and
 * m_loading marks text set by the code, so that it is not taken for typing. Dataset signals lead
 * to reload(), and leaving the box leads to commit().
 */
#include "dbmemo.h"

#include "data/dataset.h"
#include "guard.h"

#include <QScopedValueRollback>

namespace vd::ui {

DbMemo::DbMemo(QWidget *parent) : QPlainTextEdit(parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_loading)
            m_dirty = true;
    });
}

void DbMemo::bind(Dataset *dataset, const QString &field) {
    for (const auto &c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_ds = dataset;
    m_field = field;
    m_dirty = false;
    if (dataset) {
        auto follow = [this] {
            if (!m_dirty)
                reload();
        };
        m_connections << connect(dataset, &Dataset::resetDone, this, follow)
                      << connect(dataset, &Dataset::currentChanged, this,
                                 [this] {
                                     // Another record: whatever was typed belongs to the old one.
                                     m_dirty = false;
                                     reload();
                                 })
                      << connect(dataset, &Dataset::rowChanged, this, follow)
                      << connect(dataset, &Dataset::stateChanged, this, [this] {
                             // A cancel or post ends the edit of the record.
                             if (m_ds && !m_ds->isEditing())
                                 m_dirty = false;
                             // Typed text survives the change into edit state, which commit()
                             // itself may cause through edit().
                             if (!m_dirty)
                                 reload();
                         });
    }
    reload();
}

void DbMemo::load() {
    m_dirty = false;
    reload();
}

void DbMemo::reload() {
    const QString text =
        (m_ds && m_ds->isActive() && m_ds->fieldIndex(m_field) >= 0) ? m_ds->value(m_field).toString() : QString();
    // Setting equal text again would still send the cursor to the start and empty the undo
    // history.
    if (text == toPlainText())
        return;
    const QScopedValueRollback loading(m_loading, true);
    setPlainText(text);
}

void DbMemo::commit() {
    if (!m_dirty || !m_ds)
        return;
    const QString text = toPlainText();
    if (!m_ds->isEditing())
        m_ds->edit();
    m_ds->setValue(m_field, text);
    // Cleared only after setValue() has returned: when it throws, the text stays marked as
    // unwritten and the next commit() tries again.
    m_dirty = false;
}

void DbMemo::focusOutEvent(QFocusEvent *event) {
    QPlainTextEdit::focusOutEvent(event);
    vd::guarded(this, [this] { commit(); });
}

} // namespace vd::ui
