#include "frmrestore.h"

#include "backup/core/serverdump.h"
#include "data/error.h"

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
    m_list = new QTableWidget(0, 3, this);
    m_list->setObjectName(QStringLiteral("copyList"));
    m_list->setAccessibleName(QStringLiteral("Резервные копии"));
    caption->setBuddy(m_list);
    m_list->setHorizontalHeaderLabels(
        {QStringLiteral("Дата"), QStringLiteral("Размер"), QStringLiteral("Строк в таблицах")});
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 8);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setColumnWidth(0, 140);
    m_list->setColumnWidth(1, 90);
    layout->addWidget(m_list);
    auto *buttons = new QHBoxLayout;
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
    connect(m_list, &QTableWidget::itemSelectionChanged, this,
            [this] { m_restore->setEnabled(!m_list->selectedItems().isEmpty()); });
    connect(m_restore, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TRestoreFrm::setCopies(const std::vector<backup::CopyInfo> &copies) {
    m_copies = copies;
    m_list->setRowCount(int(copies.size()));
    for (int r = 0; r < int(copies.size()); ++r) {
        const backup::CopyInfo &c = copies[size_t(r)];
        QString counts;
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
    }
    if (!copies.empty())
        m_list->selectRow(0);
}

QString TRestoreFrm::chosenCopy() const {
    const int row = m_list->currentRow();
    if (row < 0 || row >= int(m_copies.size()) || m_list->selectedItems().isEmpty())
        return {};
    return m_copies[size_t(row)].path;
}

} // namespace vd
