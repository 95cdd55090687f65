/*
 * Puts the data layer's questions to the user: what to do about a write conflict, whether to retry
 * after a lost connection, and the server password. installServerDialogs() registers the conflict
 * and password dialogs as callbacks, while the lost-connection dialog is opened directly by
 * guarded(). In each dialog a button ends exec() with a code through done(), and the asking method
 * turns that code into the answer. Closing the window arrives as code 2, from
 * ModalDialog::reject().
 */
#include "serverdialogs.h"

#include "data/displayformat.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QTime>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace vd::ui {

namespace {

// The four texts follow from two facts: whether the user was deleting or editing, and whether the
// row is still there. Both deletion cases return first, so the last two texts can speak of an
// edit. The texts quote the button captions set in WriteConflictDialog, so a caption changed there
// has to be changed here as well.
QString conflictText(const ConflictInfo &info) {
    if (info.deleting && info.rowStillExists)
        return QStringLiteral("Запись, которую вы удаляете, изменена на другом рабочем месте после того, как вы её "
                              "прочитали. Ниже — их значения и те, что видите вы.\n\n«Взять их изменения» — не "
                              "удалять и показать запись такой, какая она теперь. «Оставить мои» — удалить её всё "
                              "равно, вместе с их изменениями.");
    if (info.deleting)
        return QStringLiteral("Запись, которую вы удаляете, уже удалена на другом рабочем месте.");
    if (info.rowStillExists)
        return QStringLiteral("Пока вы правили запись, её изменили на другом рабочем месте. Ваши изменения ещё не "
                              "сохранены. Ниже — их значения и ваши.\n\n«Взять их изменения» — отбросить вашу "
                              "правку и показать запись такой, какая она теперь. «Оставить мои» — записать ваши "
                              "значения поверх их изменений.");
    return QStringLiteral("Пока вы правили запись, её удалили на другом рабочем месте. Ваши изменения ещё не "
                          "сохранены.\n\n«Взять их изменения» — убрать запись из списка. «Оставить мои» — "
                          "записать её снова с вашими значениями.");
}

// An open modal dialog comes first, so that the question appears above it and not behind it. The
// result is null when no window of the program is active; place() then falls back to the
// registered main window.
QWidget *dialogParent() {
    return QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
}

} // namespace

// Formats one side of a conflict for the table. A missing value gets its own word, which sets it
// apart from a zero or a "Нет".
QString conflictValueText(const QVariant &value) {
    if (!value.isValid() || value.isNull())
        return QStringLiteral("(пусто)");
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(kDisplayDateFormat);
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    case QMetaType::Double:
        // Russian separators and two decimals: 1234.5 reads 1 234,50. Values that differ only
        // further on look alike, as 1.001 and 1.002 both read 1,00.
        return QLocale(QLocale::Russian).toString(value.toDouble(), 'f', 2);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("Да") : QStringLiteral("Нет");
    default:
        return value.toString();
    }
}

// The conflict is read only while the dialog is built. Only canContinue is copied, because ask()
// needs it after the constructor has returned.
WriteConflictDialog::WriteConflictDialog(const ConflictInfo &info, QWidget *parent)
    : ModalDialog(parent), m_canContinue(info.canContinue) {
    setObjectName(QStringLiteral("ConflictDialog"));
    setWindowTitle(QStringLiteral("Запись изменена на другом рабочем месте"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(560, 360);
    auto *layout = new QVBoxLayout(this);

    message = new QLabel(conflictText(info), this);
    message->setObjectName(QStringLiteral("message"));
    message->setWordWrap(true);
    message->setAccessibleName(QStringLiteral("Что произошло"));
    layout->addWidget(message);

    values = new QTableWidget(int(info.fields.size()), 3, this);
    values->setObjectName(QStringLiteral("values"));
    values->setAccessibleName(QStringLiteral("Значения записи"));
    values->setHorizontalHeaderLabels(
        {QStringLiteral("Поле"), QStringLiteral("На другом рабочем месте"), QStringLiteral("У вас")});
    values->verticalHeader()->hide();
    values->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row height follows the font: 16 pixels of text give rows of 22.
    values->verticalHeader()->setDefaultSectionSize(values->fontMetrics().height() + 6);
    values->horizontalHeader()->setStretchLastSection(true);
    values->setEditTriggers(QAbstractItemView::NoEditTriggers);
    values->setSelectionBehavior(QAbstractItemView::SelectRows);
    const bool gone = !info.rowStillExists;
    for (int r = 0; r < int(info.fields.size()); ++r) {
        const ConflictField &f = info.fields[size_t(r)];
        values->setItem(r, 0, new QTableWidgetItem(f.name));
        // When the row is gone there are no values of theirs to compare, so every field reads as
        // deleted whatever f.theirs holds.
        values->setItem(r, 1, new QTableWidgetItem(gone ? QStringLiteral("(удалена)") : conflictValueText(f.theirs)));
        values->setItem(r, 2, new QTableWidgetItem(conflictValueText(f.mine)));
    }
    values->resizeColumnsToContents();
    // A conflict without fields shows only the message, not an empty table.
    values->setVisible(!info.fields.empty());
    layout->addWidget(values, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    takeTheirsButton = new QPushButton(QStringLiteral("Взять их изменения"), this);
    takeTheirsButton->setObjectName(QStringLiteral("takeTheirsButton"));
    keepMineButton = new QPushButton(QStringLiteral("Оставить мои"), this);
    keepMineButton->setObjectName(QStringLiteral("keepMineButton"));
    continueButton = new QPushButton(QStringLiteral("Продолжить правку"), this);
    continueButton->setObjectName(QStringLiteral("continueButton"));
    // The button is made even when going on is impossible, so the pointer is valid and the loop
    // below can treat all three alike; it is just not shown.
    continueButton->setVisible(info.canContinue);
    for (QPushButton *b : {takeTheirsButton, keepMineButton, continueButton}) {
        b->setAccessibleName(b->text());
        // Push buttons in a dialog are auto-default, so the focused one would take Enter. With
        // that off, Enter presses the default button chosen below even when the focus is on
        // another one; Space still presses the focused button.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    // The safe answer is the default: nothing is written, nothing is lost.
    (info.canContinue ? continueButton : takeTheirsButton)->setDefault(true);

    connect(takeTheirsButton, &QPushButton::clicked, this, [this] { done(TakeTheirs); });
    connect(keepMineButton, &QPushButton::clicked, this, [this] { done(KeepMine); });
    connect(continueButton, &QPushButton::clicked, this, [this] { done(ContinueEditing); });
}

// Shows the dialog and translates its code. Since closing the window gives 2, the meaning of
// closing depends on which enumerator, if any, has that value; keep this in mind when changing the
// codes.
ConflictChoice WriteConflictDialog::ask() {
    switch (exec()) {
    case TakeTheirs:
        return ConflictChoice::TakeTheirs;
    case KeepMine:
        return ConflictChoice::KeepMine;
    default:
        // For any other code the answer is the one that overwrites nothing on the server: going on
        // with the edit where that is possible, otherwise taking their changes.
        return m_canContinue ? ConflictChoice::ContinueEditing : ConflictChoice::TakeTheirs;
    }
}

ConnectionLostDialog::ConnectionLostDialog(const QString &text, const QString &detail, QWidget *parent)
    : ModalDialog(parent) {
    setObjectName(QStringLiteral("ConnectionLostDialog"));
    setWindowTitle(QApplication::applicationName());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *layout = new QVBoxLayout(this);
    // The server's own words, when there are any, follow after a blank line.
    message = new QLabel(detail.isEmpty() ? text : text + QStringLiteral("\n\n") + detail, this);
    message->setObjectName(QStringLiteral("message"));
    message->setWordWrap(true);
    message->setMinimumWidth(380);
    message->setAccessibleName(QStringLiteral("Сообщение"));
    layout->addWidget(message);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    retryButton = new QPushButton(QStringLiteral("Повторить"), this);
    retryButton->setObjectName(QStringLiteral("retryButton"));
    cancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    for (QPushButton *b : {retryButton, cancelButton}) {
        b->setAccessibleName(b->text());
        buttons->addWidget(b);
    }
    // Enter retries at first. Unlike in the conflict dialog, the buttons stay auto-default, so
    // Enter cancels once the focus has moved to "Отмена".
    retryButton->setDefault(true);
    layout->addLayout(buttons);
    connect(retryButton, &QPushButton::clicked, this, [this] { done(1); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { done(2); });
}

// Only the retry button gives 1; Cancel and the close box both give 2. On true guarded() runs the
// whole command again from its start, on false the command ends as failed.
bool ConnectionLostDialog::askRetry() {
    return exec() == 1;
}

// Builds the prompt from parts of the connection URI: the user, host, port and path. The URI as a
// whole is not displayed, so a password written in it does not appear on the screen.
ServerPasswordDialog::ServerPasswordDialog(const QString &uri, QWidget *parent) : ModalDialog(parent) {
    setObjectName(QStringLiteral("ServerPasswordDialog"));
    setWindowTitle(QStringLiteral("Пароль сервера базы данных"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *layout = new QVBoxLayout(this);
    const QUrl url(uri);
    QString who = url.userName();
    // A user parameter in the query takes precedence over the name in front of the host: with anna
    // before the host and user=boris in the query, the prompt names boris.
    const QString user = QUrlQuery(url).queryItemValue(QStringLiteral("user"));
    if (!user.isEmpty())
        who = user;
    // QUrl gives port -1 when none is written, and the port is then left out. Host db, port 5433
    // and path /vd read db:5433/vd, without the port db/vd.
    const QString where =
        url.host() + (url.port() > 0 ? QStringLiteral(":%1").arg(url.port()) : QString()) + url.path();
    prompt = new QLabel(who.isEmpty() ? QStringLiteral("Пароль для %1:").arg(where)
                                      : QStringLiteral("Пароль пользователя %1 для %2:").arg(who, where),
                        this);
    prompt->setObjectName(QStringLiteral("prompt"));
    layout->addWidget(prompt);
    password = new QLineEdit(this);
    password->setObjectName(QStringLiteral("password"));
    password->setAccessibleName(QStringLiteral("Пароль"));
    password->setEchoMode(QLineEdit::Password);
    prompt->setBuddy(password);
    layout->addWidget(password);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setAccessibleName(QStringLiteral("OK"));
    okButton->setDefault(true);
    cancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setAccessibleName(QStringLiteral("Отмена"));
    cancelButton->setAutoDefault(false);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);
    connect(okButton, &QPushButton::clicked, this, [this] { done(1); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { done(2); });
}

// The field is a child widget, deleted by the base class only after this body has run, so it can
// still be used here.
ServerPasswordDialog::~ServerPasswordDialog() {
    password->setText(QString());
}

// Asks once and leaves the field empty before and after, so a second call on the same dialog does
// not start with the earlier password.
QString ServerPasswordDialog::ask() {
    password->setText(QString());
    password->setFocus();
    // The text has to be copied out before the field is cleared below. Anything but OK gives an
    // empty string, and so does OK with nothing typed, so a caller testing for emptiness sees the
    // two as one.
    const QString answer = exec() == 1 ? password->text() : QString();
    password->setText(QString());
    return answer;
}

// guarded() calls this at the start of every command. The static's initialiser runs on the first
// call only, so later calls cost just a check and do not replace a resolver or prompt set in the
// meantime.
void installServerDialogs() {
    static const bool installed = [] {
        // Each question builds a new dialog, and the parent is looked up at that moment, not when
        // the callback is registered.
        setConflictResolver([](const ConflictInfo &info) { return WriteConflictDialog(info, dialogParent()).ask(); });
        setPasswordPrompt([](const QString &uri) { return ServerPasswordDialog(uri, dialogParent()).ask(); });
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace vd::ui
