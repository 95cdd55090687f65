/*
 * Builds the bills page: a toolbar over a read-only grid, with one set of actions shared by the
 * toolbar and the context menu. A triggered action passes the error guard and the money gate, then
 * calls a page method, which builds a short-lived BillCommands from the page's members and runs
 * one operation on it. The members are read at the moment of the call, so a new data module,
 * editor, file chooser or date counts from the next command on, without any rewiring. The list
 * print goes past BillCommands and hands the grid itself to the previewer.
 */
#include "billspage.h"

#include "bills/billcommands.h"
#include "bills/core/invoice.h"
#include "data/datamodule.h"
#include "widgets/datagrid.h"
#include "widgets/gridprinter.h"
#include "widgets/guard.h"
#include "widgets/moneygate.h"

#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QStandardPaths>
#include <QToolBar>
#include <QVBoxLayout>

namespace vd {

BillsPage::BillsPage(const Settings *settings, QWidget *parent) : QWidget(parent), m_settings(settings) {
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    // The actions have to exist before the toolbar loop below, which looks them up by name;
    // action() gives null for a name that was not registered. BillListPrint is registered here but
    // stands in neither toolbar group, so it is reached through action().
    makeAction(QStringLiteral("BillAdd"), QStringLiteral("Добавить счёт"), &BillsPage::addBill);
    makeAction(QStringLiteral("BillEdit"), QStringLiteral("Изменить счёт"), &BillsPage::editBill);
    makeAction(QStringLiteral("BillDelete"), QStringLiteral("Удалить счёт"), &BillsPage::deleteBill);
    makeAction(QStringLiteral("BillCopy"), QStringLiteral("Копировать счёт"), &BillsPage::copyBill);
    makeAction(QStringLiteral("BillPay"), QStringLiteral("Оплата по счёту"), &BillsPage::payBill);
    makeAction(QStringLiteral("BillPrint"), QStringLiteral("Печать счёта"), &BillsPage::printBill);
    makeAction(QStringLiteral("BillPdf"), QStringLiteral("Счёт в PDF..."), &BillsPage::saveBillPdf);
    makeAction(QStringLiteral("BillListPrint"), QStringLiteral("Список счетов..."), &BillsPage::printList);

    m_bar = new QToolBar(this);
    m_bar->setObjectName(QStringLiteral("BillsToolbar"));
    m_bar->setAccessibleName(QStringLiteral("Команды счетов"));
    m_bar->setIconSize(QSize(16, 16));
    m_bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("BillsPopupMenu"));
    // Each row is one section of the toolbar and of the menu. The second has three commands, so a
    // nullptr pads it to the common length and the inner loop skips it.
    const char *const groups[][4] = {{"BillAdd", "BillEdit", "BillDelete", "BillCopy"},
                                     {"BillPay", "BillPrint", "BillPdf", nullptr}};
    for (const auto &group : groups) {
        // On the first pass the toolbar is still empty, so no separator leads the list. The menu
        // is filled in step with it, which is why one test serves both.
        if (!m_bar->actions().isEmpty()) {
            m_bar->addSeparator();
            m_popup->addSeparator();
        }
        for (const char *name : group) {
            if (!name)
                continue;
            QAction *a = action(QString::fromLatin1(name));
            m_bar->addAction(a);
            m_popup->addAction(a);
        }
    }
    lay->addWidget(m_bar);

    const QString view = QStringLiteral("BillsGridView");
    m_grid = new ui::DataGrid(this);
    m_grid->setObjectName(view);
    m_grid->setAccessibleName(QStringLiteral("Счета"));
    using ui::ColumnKind;
    using ui::GridColumn;
    // Field names are plain Latin text, while captions hold Cyrillic and must be decoded as UTF-8.
    auto col = [&](const char *field, const char *caption, int width, ColumnKind kind = ColumnKind::Auto) {
        m_grid->addColumn(GridColumn::of(view, QLatin1String(field), QString::fromUtf8(caption), width, kind));
    };
    m_grid->addColumn(GridColumn::of(view, QStringLiteral("GUID"), QString(), 64).key());
    col("BillNumber", "№", 45);
    col("BillDate", "Дата счёта", 70, ColumnKind::Date);
    col("Client", "Клиент", 130);
    col("Lawyer", "Юрист", 130);
    col("BillSubject", "Предмет счёта", 150);
    col("BillPeriod", "Период", 80);
    col("BillBegin", "Дата начала", 70, ColumnKind::Date);
    col("BillSumma", "Сумма", 80, ColumnKind::Number);
    col("BillCurrency", "Валюта", 45);
    col("BillStatus", "Статус счёта", 90);
    col("BillStatusPayment", "Статус оплаты", 90);
    col("BillEvent", "Событие", 80);
    col("Notes", "Заметки", 100, ColumnKind::Memo);
    col("DateTimeCreate", "Создан", 110);
    col("DateTimeEditing", "Изменён", 110);
    m_grid->setReadOnly(true);
    m_grid->setAlternateRowStyles(true);
    m_grid->setGroupByBoxVisible(true);
    m_grid->setColumnChooserEnabled(true);
    // The total is split by currencyCode(), not by the text as typed: "руб.", "RUR" and an empty
    // currency all count as RUB, while "usd" and "USD" share a sum of their own.
    m_grid->setFooterSum(QStringLiteral("BillSumma"));
    // Bills in dollars are never added to bills in roubles.
    m_grid->setFooterSumPer(
        QStringLiteral("BillCurrency"), [](const QVariant &v) { return bills::currencyCode(v.toString()); },
        QStringLiteral("RUB"));
    m_grid->setNavigatorVisible(true);
    // Only the moving buttons are listed; bills are added, changed and deleted through the page's
    // commands.
    m_grid->setNavigatorButtons(ui::NavButton::First | ui::NavButton::PriorPage | ui::NavButton::Prior |
                                ui::NavButton::Next | ui::NavButton::NextPage | ui::NavButton::Last);
    // A double click calls editBill() directly and not through the BillEdit action, so it has to
    // repeat the guard and the money gate that makeAction() puts around the handlers.
    connect(m_grid, &ui::DataGrid::doubleClicked, this, [this] {
        guarded(this, [this] {
            if (ui::passMoneyGate())
                editBill();
        });
    });
    // The commands, then the history of the bill ("История изменений", where
    // a deleted bill is brought back with "Вернуть запись").
    connect(m_grid, &ui::DataGrid::contextMenuRequested, this, [this](const QPoint &pos) {
        ui::DataGrid::addHistoryAction(*m_popup);
        // popup() returns without waiting for a choice, so the menu must outlive this handler; it
        // does, as a child of the page.
        m_popup->popup(pos);
    });
    lay->addWidget(m_grid, 1);
}

// Nothing is released by hand: the toolbar, menu, grid and actions are children of the page and Qt
// deletes them with it. The settings, data module and editor are borrowed pointers.
BillsPage::~BillsPage() = default;

// Creates one command and files it under its name for action(). The handler is a member pointer,
// so the same wrapper serves all commands; it is captured by value because the connection outlives
// this call.
QAction *BillsPage::makeAction(const QString &name, const QString &caption, void (BillsPage::*handler)()) {
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    a->setStatusTip(caption);
    a->setToolTip(caption);
    // Every bill command shows or writes a bill: past the payments password
    // only (the page itself asks it too, but the list print is also on the
    // main window's print menu).
    connect(a, &QAction::triggered, this, [this, handler] {
        guarded(this, [&] {
            if (ui::passMoneyGate())
                (this->*handler)();
        });
    });
    m_actions.insert(name, a);
    return a;
}

// A null dm unbinds the grid. The pointer is also kept for the commands, which take it anew on
// each call.
void BillsPage::attach(TDM *dm) {
    m_dm = dm;
    m_grid->setDataset(dm ? dm->qBill : nullptr);
}

namespace {
// Gathers the page's current state into a BillCommands for a single call. If setToday() was never
// called, an invalid QDate is passed on as today.
BillCommands commands(QWidget *owner, const Settings *settings, TDM *dm, TBillFrm *editor,
                      const BillCommands::ChooseLawyer &chooseLawyer, QDate today) {
    BillCommands c(owner, settings, dm, editor, chooseLawyer);
    c.setToday(today);
    return c;
}
} // namespace

// This method and the ones down to saveBillPdf() differ only in the operation they call. The guard
// and the gate are applied where the handlers are connected, not here.
void BillsPage::addBill() {
    commands(this, m_settings, m_dm, m_editor, m_chooseLawyer, m_today).add();
}
void BillsPage::editBill() {
    commands(this, m_settings, m_dm, m_editor, m_chooseLawyer, m_today).edit();
}
void BillsPage::deleteBill() {
    commands(this, m_settings, m_dm, m_editor, m_chooseLawyer, m_today).remove();
}
void BillsPage::copyBill() {
    commands(this, m_settings, m_dm, m_editor, m_chooseLawyer, m_today).copy();
}
void BillsPage::payBill() {
    commands(this, m_settings, m_dm, m_editor, m_chooseLawyer, m_today).pay();
}
void BillsPage::printBill() {
    commands(this, m_settings, m_dm, m_editor, m_chooseLawyer, m_today).print();
}
void BillsPage::saveBillPdf() {
    // Both branches end up as the same std::function type, so the default dialog and an injected
    // chooser are interchangeable. The dialog opens in the documents folder with the suggested
    // name filled in, and gives an empty string when it is cancelled.
    auto choose = m_chooseFile ? m_chooseFile : [this](const QString &suggested) {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        return QFileDialog::getSaveFileName(this, QStringLiteral("Счёт в PDF"), dir + QLatin1Char('/') + suggested,
                                            QStringLiteral("PDF (*.pdf)"));
    };
    commands(this, m_settings, m_dm, m_editor, m_chooseLawyer, m_today).savePdf(choose);
}
void BillsPage::printList() {
    ui::GridPrinter::preview(m_grid, this);
}

} // namespace vd
