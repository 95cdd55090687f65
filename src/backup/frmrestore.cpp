/*
 * Shows the backup copies in a table and lets the user pick one or delete one. setCopies() fills
 * the table in the order of m_copies, so a row number is also the index of its copy; sorting or
 * inserting rows on their own would make the window return the wrong copy. The selection enables
 * both action buttons. Accepting only closes the window: the caller then reads the choice through
 * chosenInfo() or chosenCopy(), while deletion is carried out here and ends by rebuilding the
 * table.
 */
#include "frmrestore.h"

#include "backup/core/serverdump.h"
#include "data/error.h"
#include "widgets/dialogs.h"
#include "widgets/guard.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vd {

TRestoreFrm::TRestoreFrm(QWidget *parent) : ui::ModalDialog(parent) {
    setObjectName(QStringLiteral("RestoreFrm"));
    setWindowTitle(QStringLiteral("Восстановление из резервной копии"));
    resize(760, 360);
    auto *layout = new QVBoxLayout(this);
    auto *caption = new QLabel(QStringLiteral("Резервные копии"), this);
    layout->addWidget(caption);
    m_list = new QTableWidget(0, 4, this);
    m_list->setObjectName(QStringLiteral("copyList"));
    m_list->setAccessibleName(QStringLiteral("Резервные копии"));
    caption->setBuddy(m_list);
    m_list->setHorizontalHeaderLabels(
        {QStringLiteral("Дата"), QStringLiteral("Размер"), QStringLiteral("Строк в таблицах"), QStringLiteral("Вид")});
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    // The rows per table wrap onto as many lines as they need: every count
    // readable, none cut.
    m_list->setWordWrap(true);
    // Row height follows the wrapped text, so a long list of counts makes its row taller.
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The counts column takes whatever width the other three leave, and that width decides where
    // its text wraps.
    m_list->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_list->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_list->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_list->horizontalHeader()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    layout->addWidget(m_list);
    auto *buttons = new QHBoxLayout;
    m_delete = new QPushButton(QStringLiteral("Удалить копию…"), this);
    m_delete->setObjectName(QStringLiteral("deleteCopyButton"));
    m_delete->setAccessibleName(QStringLiteral("Удалить копию"));
    m_delete->setEnabled(false);
    buttons->addWidget(m_delete);
    // Deleting can fail on the disk, and Qt does not support exceptions leaving a slot, so the
    // click runs through guarded().
    connect(m_delete, &QPushButton::clicked, this, [this] { guarded(this, [this] { deleteCopyClick(); }); });
    buttons->addStretch();
    m_restore = new QPushButton(QStringLiteral("Восстановить"), this);
    m_restore->setObjectName(QStringLiteral("restoreButton"));
    m_restore->setAccessibleName(m_restore->text());
    m_cancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setAccessibleName(m_cancel->text());
    buttons->addWidget(m_restore);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    m_restore->setEnabled(false);
    // Both buttons need a selected row, so they start disabled and follow the selection from here
    // on.
    connect(m_list, &QTableWidget::itemSelectionChanged, this, [this] {
        m_restore->setEnabled(!m_list->selectedItems().isEmpty());
        m_delete->setEnabled(!m_list->selectedItems().isEmpty());
    });
    connect(m_restore, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Replaces the whole list, both for the caller and after a deletion. The counts are read from each
// copy in turn, so the time this takes grows with the number of copies.
void TRestoreFrm::setCopies(const std::vector<backup::CopyInfo> &copies) {
    m_copies = copies;
    m_list->setRowCount(int(copies.size()));
    for (int r = 0; r < int(copies.size()); ++r) {
        const backup::CopyInfo &c = copies[size_t(r)];
        QString counts;
        // A copy whose counts cannot be read keeps its row and shows the reason in place of the
        // counts, so it can still be selected and deleted. Only Error is handled; another
        // exception would leave with the table partly filled.
        try {
            counts = backup::describePracticeCounts(backup::copyRowCounts(c.path));
        } catch (const Error &e) {
            counts = QStringLiteral("не читается: %1").arg(e.message());
        }
        auto *date = new QTableWidgetItem(c.when.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
        date->setToolTip(c.path);
        m_list->setItem(r, 0, date);
        auto *size = new QTableWidgetItem(backup::sizeText(c.bytes));
        size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_list->setItem(r, 1, size);
        auto *rows = new QTableWidgetItem(counts);
        rows->setToolTip(counts);
        m_list->setItem(r, 2, rows);
        // beforeRestore is tested first, so it decides the kind even if byHand is set too.
        auto *kind = new QTableWidgetItem(c.beforeRestore ? QStringLiteral("до восстановления")
                                          : c.byHand      ? QStringLiteral("вручную")
                                                          : QStringLiteral("автоматическая"));
        m_list->setItem(r, 3, kind);
    }
    // Selecting the first row enables the buttons straight away. With an empty list there is no
    // row to select and chosenInfo() gives null.
    if (!copies.empty())
        m_list->selectRow(0);
}

// The current row can remain set after the selection is cleared, so both are checked. The pointer
// leads into m_copies and is good only until the next setCopies().
const backup::CopyInfo *TRestoreFrm::chosenInfo() const {
    const int row = m_list->currentRow();
    if (row < 0 || row >= int(m_copies.size()) || m_list->selectedItems().isEmpty())
        return nullptr;
    return &m_copies[size_t(row)];
}

void TRestoreFrm::deleteCopyClick() {
    const backup::CopyInfo *chosen = chosenInfo();
    if (!chosen)
        return;
    // Taken by value, since the pointer would not survive a change of m_copies while the question
    // is open.
    const backup::CopyInfo copy = *chosen;
    if (ui::dlg::message(this,
                         QStringLiteral("Удалить копию от %1 (%2) с диска? Восстановить из неё будет нельзя.\n\n%3")
                             .arg(copy.when.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                                  backup::sizeText(copy.bytes), copy.path),
                         QStringLiteral("Резервные копии"), QMessageBox::Warning,
                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // Removed from the disk before the list changes: if this throws, the row stays in the table.
    backup::removeCopy(copy);
    std::vector<backup::CopyInfo> rest;
    // The path identifies the copy. With A, B and C listed and B deleted, A and C remain in that
    // order and A becomes selected.
    for (const backup::CopyInfo &c : m_copies)
        if (c.path != copy.path)
            rest.push_back(c);
    setCopies(rest);
}

// Makes the same checks as chosenInfo() but returns the path by value, so it stays usable after
// the list changes.
QString TRestoreFrm::chosenCopy() const {
    const int row = m_list->currentRow();
    if (row < 0 || row >= int(m_copies.size()) || m_list->selectedItems().isEmpty())
        return {};
    return m_copies[size_t(row)].path;
}

} // namespace vd
