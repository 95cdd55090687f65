/*
 * Keeps a memo and one dataset field in step in both directions. Dataset signals lead to load(),
 * which shows the field; typing leads through userChanged() to commit(), which writes it. Both set
 * m_loading while they work, so neither sets off the other.
 */
#include "dbmemo.h"

#include "app/guard.h"
#include "data/dataset.h"

namespace vd::cases {

DbMemo::DbMemo(QWidget *parent) : QPlainTextEdit(parent) {
    connect(this, &QPlainTextEdit::textChanged, this, &DbMemo::userChanged);
}

void DbMemo::setDataset(Dataset *dataset, const QString &field) {
    // Without this, the previous dataset would go on reloading the memo.
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_ds = dataset;
    m_field = field;
    if (dataset) {
        auto reload = [this] { load(); };
        m_connections << connect(dataset, &Dataset::currentChanged, this, reload)
                      << connect(dataset, &Dataset::resetDone, this, reload)
                      << connect(dataset, &Dataset::stateChanged, this, reload)
                      << connect(dataset, &Dataset::rowChanged, this, [this](int row) {
                             if (m_ds && row == m_ds->currentRow())
                                 load();
                         });
    }
    load();
}

void DbMemo::load() {
    if (m_loading)
        return;
    QString text;
    if (m_ds && m_ds->isActive() && m_ds->currentRow() >= 0 && m_ds->fieldIndex(m_field) >= 0)
        text = m_ds->text(m_field);
    // Setting equal text again would still move the cursor and clear the undo history.
    if (text == toPlainText())
        return;
    m_loading = true;
    setPlainText(text);
    m_loading = false;
}

void DbMemo::commit() {
    if (!m_ds || !m_ds->isActive() || m_ds->fieldIndex(m_field) < 0)
        return;
    const QString text = toPlainText();
    if (m_ds->isEditing() && m_ds->text(m_field) == text)
        return;
    // A browsing dataset is put into edit state only for a real change on an existing row; typing
    // over an empty list adds no row.
    if (!m_ds->isEditing() && (m_ds->currentRow() < 0 || m_ds->text(m_field) == text))
        return;
    m_loading = true; // the row's change must not reset the cursor
    try {
        if (!m_ds->isEditing())
            m_ds->edit();
        m_ds->setValue(m_field, text);
    } catch (...) {
        // The flag must be cleared before the error goes on, or load() and userChanged() would
        // ignore everything afterwards.
        m_loading = false;
        throw;
    }
    m_loading = false;
}

void DbMemo::userChanged() {
    if (m_loading)
        return;
    guarded(this, [this] { commit(); });
}

} // namespace vd::cases
