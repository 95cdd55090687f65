/*
 * Shows the matters in which a person stood against a client of the practice, and turns the user's
 * choice into a yes or no for the caller. Three entry points in the search namespace run a
 * ConflictChecker over the database and pass its findings to the dialog. The two confirming ones
 * go through warn(), which asks only if something was found; the reporting one opens the dialog
 * even with nothing to list. The dialog must get its mode and rows through setConflicts() before
 * exec(), since that call picks the buttons, the message and the column widths.
 */
#include "conflictdialog.h"

#include "data/database.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vd {

// Builds all three buttons; setConflicts() later shows the ones its mode needs.
ConflictDialog::ConflictDialog(QWidget *parent) : ui::ModalDialog(parent) {
    setObjectName(QStringLiteral("conflictDialog"));
    setWindowTitle(QStringLiteral("Возможный конфликт интересов"));
    resize(760, 320);
    auto *layout = new QVBoxLayout(this);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("conflictMessage"));
    m_message->setWordWrap(true);
    layout->addWidget(m_message);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("conflictList"));
    m_list->setAccessibleName(QStringLiteral("Дела"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    // The order of these labels is shared with the row built in setConflicts() and with
    // kCaseColumn in fitColumns(); change all three together.
    m_list->setHeaderLabels({QStringLiteral("Лицо"), QStringLiteral("Дело"), QStringLiteral("Дата"),
                             QStringLiteral("Найдено"), QStringLiteral("Статус"), QStringLiteral("Клиент практики"),
                             QStringLiteral("Статус клиента")});
    layout->addWidget(m_list, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto button = [&](const QString &caption, const QString &name) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setAccessibleName(caption);
        buttons->addWidget(b);
        return b;
    };
    m_continue = button(QStringLiteral("Продолжить"), QStringLiteral("continueButton"));
    m_cancel = button(QStringLiteral("Отмена"), QStringLiteral("cancelButton"));
    m_close = button(QStringLiteral("Закрыть"), QStringLiteral("closeButton"));
    layout->addLayout(buttons);
    // 1 is the one result warn() takes as consent; any other way out counts as a refusal.
    connect(m_continue, &QPushButton::clicked, this, [this] { done(1); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(m_close, &QPushButton::clicked, this, [this] { done(2); });
}

// May be called again on the same dialog: buttons, message and rows are all set anew.
void ConflictDialog::setConflicts(Mode mode, const std::vector<search::Conflict> &conflicts) {
    const bool warning = mode == Mode::Warning;
    m_continue->setVisible(warning);
    m_cancel->setVisible(warning);
    m_close->setVisible(!warning);
    (warning ? m_cancel : m_close)->setDefault(true);
    if (conflicts.empty())
        m_message->setText(QStringLiteral("Конфликтов интересов не найдено."));
    else if (warning)
        m_message->setText(QStringLiteral("Возможный конфликт интересов: это лицо выступало против клиента практики. "
                                          "Продолжить?"));
    else
        m_message->setText(QStringLiteral("Возможный конфликт интересов: стороны дела выступали против клиентов "
                                          "практики."));
    // Without this the rows of an earlier call would stay above the new ones.
    m_list->clear();
    for (const search::Conflict &c : conflicts)
        m_list->addTopLevelItem(new QTreeWidgetItem(
            QStringList{c.person, c.caseTitle, c.caseDate, c.found, c.foundStatus, c.client, c.clientStatus}));
    fitColumns();
}

void ConflictDialog::fitColumns() {
    // The dialog grows (within its screen) until every column is seen whole;
    // when the screen is too narrow, the case's title gives up the room.
    QHeaderView *header = m_list->header();
    // Each column's own width first, without the last one stretched.
    header->setStretchLastSection(false);
    // Sizes the columns once and leaves them adjustable by hand.
    header->resizeSections(QHeaderView::ResizeToContents);
    int columns = 0;
    for (int c = 0; c < header->count(); ++c)
        columns += header->sectionSize(c);
    // Turned back on only after the sum, as a stretched last column would add spare room to the
    // total.
    header->setStretchLastSection(true);
    const QMargins margins = layout()->contentsMargins();
    // Room for the vertical scroll bar is counted even when it is hidden, so a long list doesn't
    // cover the last column.
    const int chrome = margins.left() + margins.right() + 2 * m_list->frameWidth() +
                       m_list->verticalScrollBar()->sizeHint().width() + 4;
    const QRect screenArea = screen() ? screen()->availableGeometry() : QRect(0, 0, 1280, 800);
    // At most 95% of the screen: on one 1280 wide the limit is 1216, so columns and chrome of 1350
    // give 1216.
    const int wanted = std::min(columns + chrome, screenArea.width() * 19 / 20);
    if (wanted > width())
        resize(wanted, height());
    // Measured against the real width after the resize. With 1350 needed and 1216 there, 134 is
    // taken from the title column: 400 becomes 266, but never under 120.
    const int overflow = columns + chrome - width();
    if (overflow > 0) {
        constexpr int kCaseColumn = 1;
        header->resizeSection(kCaseColumn, std::max(header->sectionSize(kCaseColumn) - overflow, 120));
    }
}

namespace search {

namespace {

// True means go on: either nothing was found, and no dialog appears, or the user chose to
// continue.
bool warn(QWidget *parent, const std::vector<Conflict> &conflicts) {
    if (conflicts.empty())
        return true;
    ConflictDialog dialog(parent);
    dialog.setConflicts(ConflictDialog::Mode::Warning, conflicts);
    return dialog.exec() == 1;
}

} // namespace

// The caller has only the client's identifier, so the name to check is looked up first.
bool confirmParty(QWidget *parent, Database &db, const QString &client, const QString &caseGuid,
                  const QString &status) {
    ConflictChecker checker(db);
    return warn(parent, checker.check(checker.clientName(client), client, caseGuid, status));
}

bool confirmClient(QWidget *parent, Database &db, const QString &name, const QString &guid) {
    ConflictChecker checker(db);
    return warn(parent, checker.check(name, guid));
}

// Purely informative: the dialog's result is dropped, and an empty list still opens it to say that
// no conflicts were found.
void reportCase(QWidget *parent, Database &db, const QString &caseGuid) {
    ConflictChecker checker(db);
    ConflictDialog dialog(parent);
    dialog.setConflicts(ConflictDialog::Mode::Report, checker.checkCase(caseGuid));
    dialog.exec();
}

} // namespace search

} // namespace vd
