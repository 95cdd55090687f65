/*
 * Lets the person set the database, the start at login, the calendar and the feature pages,
 * working on m_settings, a copy of the program's settings. The constructor builds and connects the
 * widgets and fills them last, through FormCreate. Calendar changes and the file button's path are
 * stored at once; a server address is stored only by the close button, after its checks. The tree
 * picks a page by position, so tree items and stacked pages must be added in the same order.
 * chooseUsableDatabase runs the dialog when the configured database cannot be used.
 */
#include "frmsettings.h"

#include "data/database.h"
#include "data/pgengine.h"
#include "data/serveraddress.h"
#include "platform/calendar.h"
#include "platform/folders.h"
#include "platform/registrykeys.h"
#include "shell/calendarpage.h"
#include "shell/core/startup.h"
#include "widgets/dialogs.h"
#include "widgets/guard.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <memory>

namespace vd {

TSettingsFrm::TSettingsFrm(QWidget *parent, const Settings &settings, const QList<ui::SettingsPageSpec> &pages)
    : ui::ModalDialog(parent), m_settings(settings) {
    setObjectName(QStringLiteral("SettingsFrm"));
    setWindowTitle(QStringLiteral("Настройки"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The parts are placed by hand in 585 × 376: the bottom band of 54 leaves 322 for tree and
    // pages, and the tree's 161 leaves 424 for the pages. A change to one number has to be carried
    // through the others.
    setFixedSize(585, 376);

    // Left: the tree of pages.
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setAccessibleName(QStringLiteral("Разделы настроек"));
    TreeView1->setGeometry(0, 0, 161, 376 - 54);
    TreeView1->setFrameShape(QFrame::NoFrame);
    TreeView1->setIndentation(19);
    TreeView1->setHeaderHidden(true);
    TreeView1->setColumnCount(1);
    auto *general = new QTreeWidgetItem(TreeView1, QStringList{QStringLiteral("Общие")});
    new QTreeWidgetItem(TreeView1, QStringList{QStringLiteral("Календарь")});
    // Then the features' pages, in their order.
    for (const ui::SettingsPageSpec &page : pages)
        new QTreeWidgetItem(TreeView1, QStringList{page.caption});
    // Rows with room around the text, as in the other trees of the program.
    const QSize rowSize(0, TreeView1->fontMetrics().height() + 6);
    for (int i = 0; i < TreeView1->topLevelItemCount(); ++i)
        TreeView1->topLevelItem(i)->setSizeHint(0, rowSize);
    TreeView1->setUniformRowHeights(true);
    // Chosen before currentItemChanged is connected, because TreeView1Click uses cxPageControl1,
    // which is not created yet.
    TreeView1->setCurrentItem(general);

    // Bottom: the close button.
    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("Panel1"));
    bottom->setGeometry(0, 376 - 54, 585, 54);
    Button1 = new QPushButton(QStringLiteral("Закрыть"), bottom);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(488, 16, 75, 25);
    // Neither default nor cancel: Enter and Escape never press it.
    Button1->setAutoDefault(false);
    Button1->setDefault(false);

    // The rest: the pages, without a tab strip.
    cxPageControl1 = new QStackedWidget(this);
    cxPageControl1->setObjectName(QStringLiteral("cxPageControl1"));
    cxPageControl1->setGeometry(161, 0, 585 - 161, 376 - 54);

    cxTabSheet1 = new QWidget;
    cxTabSheet1->setObjectName(QStringLiteral("cxTabSheet1"));
    cxTabSheet1->setAccessibleName(QStringLiteral("Общие"));
    cxPageControl1->addWidget(cxTabSheet1);

    cxCheckBox1 = new QCheckBox(QStringLiteral("Запускать с Windows"), cxTabSheet1);
    cxCheckBox1->setObjectName(QStringLiteral("cxCheckBox1"));
    cxCheckBox1->setGeometry(16, 16, qMax(145, cxCheckBox1->sizeHint().width()), cxCheckBox1->sizeHint().height());

    Label1 = new QLabel(QStringLiteral("Путь к файлу БД"), cxTabSheet1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(16, 53);
    Label1->resize(Label1->sizeHint());

    cxButtonEdit1 = new QLineEdit(cxTabSheet1);
    cxButtonEdit1->setObjectName(QStringLiteral("cxButtonEdit1"));
    cxButtonEdit1->setAccessibleName(QStringLiteral("Путь к файлу БД"));
    const int editHeight = qMax(21, cxButtonEdit1->sizeHint().height());
    cxButtonEdit1->setGeometry(16, 72, 385, editHeight);
    Label1->setBuddy(cxButtonEdit1);
    // The ellipsis button inside the editor's right end.
    cxButtonEdit1Button = new QToolButton(cxButtonEdit1);
    cxButtonEdit1Button->setObjectName(QStringLiteral("cxButtonEdit1Button"));
    cxButtonEdit1Button->setText(QStringLiteral("…"));
    cxButtonEdit1Button->setAccessibleName(QStringLiteral("Выбрать файл БД"));
    cxButtonEdit1Button->setToolTip(QStringLiteral("Выбрать файл БД"));
    cxButtonEdit1Button->setCursor(Qt::ArrowCursor);
    cxButtonEdit1Button->setFocusPolicy(Qt::TabFocus);
    const int buttonWidth = 22;
    // The button is a child of the editor, so its place is relative to it: 385 - 22 - 2 puts it at
    // 361, two pixels short of the right edge.
    cxButtonEdit1Button->setGeometry(385 - buttonWidth - 2, 2, buttonWidth, editHeight - 4);
    cxButtonEdit1->setTextMargins(0, 0, buttonWidth, 0);

    // The database on a server instead of the file: its address, never a
    // password.
    fileChoice = new QRadioButton(QStringLiteral("Файл БД"), cxTabSheet1);
    fileChoice->setObjectName(QStringLiteral("fileChoice"));
    fileChoice->setAccessibleName(QStringLiteral("Файл БД"));
    fileChoice->setGeometry(16, 104, 120, 21);
    serverChoice = new QRadioButton(QStringLiteral("Сервер PostgreSQL"), cxTabSheet1);
    serverChoice->setObjectName(QStringLiteral("serverChoice"));
    serverChoice->setAccessibleName(QStringLiteral("Сервер PostgreSQL"));
    serverChoice->setGeometry(150, 104, 200, 21);
    auto *kinds = new QButtonGroup(this);
    kinds->addButton(fileChoice);
    kinds->addButton(serverChoice);
    fileChoice->setChecked(true);
    int y = 134;
    // The captions' column is as wide as its longest caption needs (at least
    // 120), and the fields shift right by what it grows, ending where they
    // would end anyway.
    const int labelWidth =
        qMax(120, cxTabSheet1->fontMetrics().horizontalAdvance(QStringLiteral("Корневой сертификат")) + 6);
    // 160 is where the fields start when the captions take 120: 32 + 120 + 8. A caption column of
    // 150 gives a shift of 30.
    const int shift = qMax(0, 32 + labelWidth + 8 - 160);
    // A width of 0: the field ends where the database path's editor ends.
    const int wideEnd = cxButtonEdit1->x() + cxButtonEdit1->width();
    // Places one row and moves y down to the next, so the calls must come from top to bottom. With
    // an editor height of 21 the rows are 27 apart: 134, 161, 188 and so on to 269 for the sixth.
    auto addField = [&](QWidget *field, const QString &caption, const QString &name, int width) {
        auto *label = new QLabel(caption, cxTabSheet1);
        label->setObjectName(name + QStringLiteral("Label"));
        label->setGeometry(32, y + 2, labelWidth, 19);
        label->setBuddy(field);
        field->setObjectName(name);
        field->setAccessibleName(caption);
        field->setGeometry(160 + shift, y, width > 0 ? width : wideEnd - 160 - shift, editHeight);
        y += editHeight + 6;
    };
    serverHost = new QLineEdit(cxTabSheet1);
    addField(serverHost, QStringLiteral("Сервер"), QStringLiteral("serverHost"), 0);
    serverPort = new QSpinBox(cxTabSheet1);
    serverPort->setRange(1, 65535);
    serverPort->setValue(5432);
    addField(serverPort, QStringLiteral("Порт"), QStringLiteral("serverPort"), 80);
    serverDatabase = new QLineEdit(cxTabSheet1);
    addField(serverDatabase, QStringLiteral("База данных"), QStringLiteral("serverDatabase"), 0);
    serverUser = new QLineEdit(cxTabSheet1);
    addField(serverUser, QStringLiteral("Пользователь"), QStringLiteral("serverUser"), 0);
    serverSslMode = new QComboBox(cxTabSheet1);
    serverSslMode->addItems(sslModes());
    serverSslMode->setCurrentText(ServerAddress().sslMode);
    addField(serverSslMode, QStringLiteral("Шифрование (TLS)"), QStringLiteral("serverSslMode"), 120);
    serverRootCert = new QLineEdit(cxTabSheet1);
    addField(serverRootCert, QStringLiteral("Корневой сертификат"), QStringLiteral("serverRootCert"), 0);
    serverRootCert->setPlaceholderText(QStringLiteral("~/.postgresql/root.crt"));
    serverRootCert->setToolTip(QStringLiteral("Сертификат центра, подписавшего сертификат сервера (sslrootcert)"));
    serverRootCertButton = new QToolButton(serverRootCert);
    serverRootCertButton->setObjectName(QStringLiteral("serverRootCertButton"));
    serverRootCertButton->setText(QStringLiteral("…"));
    serverRootCertButton->setAccessibleName(QStringLiteral("Выбрать корневой сертификат"));
    serverRootCertButton->setToolTip(QStringLiteral("Выбрать корневой сертификат"));
    serverRootCertButton->setCursor(Qt::ArrowCursor);
    serverRootCertButton->setFocusPolicy(Qt::TabFocus);
    // Reads the width that addField has just set, so it must come after that call.
    serverRootCertButton->setGeometry(serverRootCert->width() - buttonWidth - 2, 2, buttonWidth, editHeight - 4);
    serverRootCert->setTextMargins(0, 0, buttonWidth, 0);
    connect(serverRootCertButton, &QToolButton::clicked, this, [this] { guarded(this, [this] { chooseRootCert(); }); });
    // textEdited comes from typing, not from setText, so filling in a stored host does not disturb
    // the mode.
    connect(serverHost, &QLineEdit::textEdited, this, [this] { followHostWithMode(); });
    // activated comes only when the person picks an entry; the setCurrentText calls here do not
    // count as a choice.
    connect(serverSslMode, &QComboBox::activated, this, [this] { m_modeChosen = true; });
    connect(kinds, &QButtonGroup::buttonToggled, this, [this] { showDatabaseKind(); });
    // fileChoice was checked before the signal was connected, so the first state has to be applied
    // by hand.
    showDatabaseKind();

    // The calendar that "Отправить в календарь" writes to; its settings are
    // values of the program's key, written at once on every change.
    auto *calPage = new CalendarSettingsPage;
    CalendarPage = calPage;
    CalendarPage->setObjectName(QStringLiteral("CalendarPage"));
    CalendarPage->setAccessibleName(QStringLiteral("Календарь"));
    cxPageControl1->addWidget(CalendarPage);
    connect(calPage, &CalendarSettingsPage::changed, this, [this, calPage] {
        guarded(this, [this, calPage] { saveCalendarSettings(calPage->settings(), m_settings.writer()); });
    });

    // The features' pages edit the same copy, each change stored at once
    // like the calendar's.
    for (const ui::SettingsPageSpec &spec : pages) {
        ui::SettingsPage page = spec.make(m_settings);
        page.widget->setObjectName(spec.objectName);
        page.widget->setAccessibleName(spec.caption);
        cxPageControl1->addWidget(page.widget);
        // A page may come without a loader; calling an empty std::function in loadPages would
        // throw.
        if (page.load)
            m_pageLoads.push_back(std::move(page.load));
    }

    // Each call puts its second widget right after its first, so the chain works only in this
    // order; a new field has to be linked in on both sides.
    setTabOrder(TreeView1, cxCheckBox1);
    setTabOrder(cxCheckBox1, cxButtonEdit1);
    setTabOrder(cxButtonEdit1, cxButtonEdit1Button);
    setTabOrder(cxButtonEdit1Button, fileChoice);
    setTabOrder(fileChoice, serverChoice);
    setTabOrder(serverChoice, serverHost);
    setTabOrder(serverHost, serverPort);
    setTabOrder(serverPort, serverDatabase);
    setTabOrder(serverDatabase, serverUser);
    setTabOrder(serverUser, serverSslMode);
    setTabOrder(serverSslMode, serverRootCert);
    setTabOrder(serverRootCert, serverRootCertButton);
    setTabOrder(serverRootCertButton, Button1);

    // Both signals are needed: keys change the current item without a click, and a click on the
    // item that is already current does not change it. After an ordinary click the handler may run
    // twice and picks the same page.
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this] { TreeView1Click(); });
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this] { TreeView1Click(); });
    connect(cxButtonEdit1Button, &QToolButton::clicked, this,
            [this] { guarded(this, [this] { cxButtonEdit1PropertiesButtonClick(); }); });
    // Must be connected before FormCreate runs, because ReadAppSettings relies on its setChecked
    // to reach this handler.
    connect(cxCheckBox1, &QCheckBox::toggled, this,
            [this] { guarded(this, [this] { cxCheckBox1PropertiesChange(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    guarded(this, [this] { FormCreate(); });
}

TSettingsFrm::~TSettingsFrm() = default;

// Serves a dialog that is shown again: it takes over the program's present settings and refreshes
// the pages. Without m_program there is nothing to copy from, and the dialog keeps its own state.
void TSettingsFrm::prepare() {
    if (!m_program)
        return;
    // What the program stored since the last showing (a command's setting)
    // is in this copy too, so handing it back loses nothing. The fields of
    // the database keep what was last typed in them.
    m_settings = *m_program;
    // Calls loadPages alone, as ReadAppSettings would also overwrite the database fields and reset
    // m_modeChosen.
    guarded(this, [this] { loadPages(); });
}

void TSettingsFrm::loadPages() {
    if (auto *calendar = qobject_cast<CalendarSettingsPage *>(CalendarPage))
        calendar->load(loadCalendarSettings(m_settings.reader(), m_settings.dataFolder()));
    for (const std::function<void()> &load : m_pageLoads)
        load();
}

void TSettingsFrm::FormCreate() {
    cxPageControl1->setCurrentIndex(0);
    ReadAppSettings();
}

void TSettingsFrm::ReadAppSettings() {
    const QString path = m_settings.databasePath();
    // Cleared before the address is parsed, so that a refused one leaves no earlier server or
    // choice behind.
    m_stored.reset();
    m_modeChosen = false;
    if (isServerUri(path)) {
        cxButtonEdit1->clear();
        // Comes before parsing: the toggle enables the server fields even when the address is then
        // refused, so another can be typed.
        serverChoice->setChecked(true);
        // A stored address with a password is not shown (nor kept); the
        // error says why.
        if (const std::optional<ServerAddress> a = parseServerUri(path)) {
            // Kept whole for later: chosenServer takes the options without a field from it, and
            // confirmTlsMode compares with it.
            m_stored = a;
            serverHost->setText(a->host);
            serverPort->setValue(a->port);
            serverDatabase->setText(a->database);
            serverUser->setText(a->user);
            // A stored mode is the person's choice; none follows the host.
            m_modeChosen = !a->sslMode.isEmpty();
            serverSslMode->setCurrentText(a->sslMode.isEmpty() ? defaultSslMode(a->host) : a->sslMode);
            serverRootCert->setText(a->sslRootCert);
        }
    } else {
        cxButtonEdit1->setText(path);
        fileChoice->setChecked(true);
    }

    loadPages();

    // The box starts unticked, so only true makes setChecked emit toggled; with false nothing is
    // written.
    const bool startAtLogin = Settings::startsAtLogin();
    // Ticking is a change of state like a click: it rewrites the Run value
    // with the executable now running.
    cxCheckBox1->setChecked(startAtLogin);
}

// Finds the page by counting the tree's items from the top down to the current one: the first
// feature page, third in the tree, gives index 2. This holds as long as each item has exactly one
// page in the stack.
void TSettingsFrm::TreeView1Click() {
    QTreeWidgetItem *selected = TreeView1->currentItem();
    if (!selected)
        return;
    int index = 0;
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it, ++index) {
        if (*it == selected)
            break;
    }
    if (index < cxPageControl1->count())
        cxPageControl1->setCurrentIndex(index);
}

void TSettingsFrm::cxCheckBox1PropertiesChange() {
    const QString exe = platform::executablePath();
    // Read before setStartAtLogin changes the answer; it decides below whether there was an entry
    // to remove.
    const bool wasOn = Settings::startsAtLogin();
    if (!Settings::setStartAtLogin(cxCheckBox1->isChecked(), exe))
        return;
    if (cxCheckBox1->isChecked())
        platform::writeAutostartEntry(exe);
    else if (wasOn)
        platform::removeAutostartEntry();
}

void TSettingsFrm::showDatabaseKind() {
    const bool server = serverChoice->isChecked();
    // The casts give the list one element type. The ellipsis button needs no entry: as a child of
    // the editor it is disabled along with it.
    for (QWidget *w : {static_cast<QWidget *>(Label1), static_cast<QWidget *>(cxButtonEdit1)})
        w->setEnabled(!server);
    for (QWidget *w : std::initializer_list<QWidget *>{serverHost, serverPort, serverDatabase, serverUser,
                                                       serverSslMode, serverRootCert})
        w->setEnabled(server);
}

// Until the person picks a mode, or a stored one has been read, each edit of the host sets the
// mode that defaultSslMode gives for it.
void TSettingsFrm::followHostWithMode() {
    if (!m_modeChosen)
        serverSslMode->setCurrentText(defaultSslMode(serverHost->text()));
}

// Starts in the folder of the file already named, or in .postgresql under the home folder when the
// box is empty. The path only goes into the box; Button1Click stores it with the rest of the
// address.
void TSettingsFrm::chooseRootCert() {
    bool chosen = false;
    const QString start = serverRootCert->text().isEmpty() ? QDir::homePath() + QStringLiteral("/.postgresql")
                                                           : QFileInfo(serverRootCert->text()).absolutePath();
    const QString path = ui::dlg::openFile(this, QStringLiteral("Корневой сертификат"), start,
                                           QStringLiteral("Сертификаты (*.crt *.pem *.cer);;Все файлы (*)"), &chosen);
    if (chosen)
        serverRootCert->setText(path);
}

ServerAddress TSettingsFrm::chosenServer() const {
    ServerAddress a;
    // Options of the stored address that have no field here are carried over; otherwise closing
    // the dialog would drop them.
    if (m_stored)
        a.otherOptions = m_stored->otherOptions;
    a.host = serverHost->text();
    a.port = serverPort->value();
    a.database = serverDatabase->text();
    a.user = serverUser->text();
    a.sslMode = serverSslMode->currentText();
    a.sslRootCert = serverRootCert->text();
    return a;
}

// Returns true when the address may be stored. It asks only if the mode has a risk text and the
// host is another machine. Changing just the database name of a stored weak connection asks
// nothing, while changing its host or picking another weak mode asks again.
bool TSettingsFrm::confirmTlsMode(const ServerAddress &a) {
    const QString risk = sslModeRisk(a.sslMode);
    if (risk.isEmpty() || isThisMachine(a.host))
        return true;
    // Asked once for a choice: the same weak mode to the same host, stored
    // before, is not asked about again.
    if (m_stored && m_stored->sslMode == a.sslMode && m_stored->host.trimmed() == a.host.trimmed())
        return true;
    const int answer = ui::dlg::message(
        this,
        QStringLiteral("Сервер «%1» — другой компьютер, а выбран режим шифрования «%2».\n\n%3\n\nНадёжный режим — "
                       "«verify-full»: данные шифруются, а сертификат и имя сервера проверяются. Сохранить «%2»?")
            .arg(a.host.trimmed(), a.sslMode, risk),
        QStringLiteral("Ненадёжное подключение"), QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No);
    return answer == QMessageBox::Yes;
}

// Gives the address built from the fields or the text of the file box. It throws when a check
// fails, so a caller must store nothing before it has returned.
QString TSettingsFrm::chosenDatabasePath() const {
    if (serverChoice->isChecked())
        return serverUri(chosenServer());
    const QString path = cxButtonEdit1->text();
    // An address typed or pasted into the file box is checked as the
    // server's would be: a password in it is never stored.
    if (isServerUri(path))
        refusePasswordInUri(path);
    return path;
}

void TSettingsFrm::cxButtonEdit1PropertiesButtonClick() {
    // Checked before the file dialog opens, because the text in the box is stored below even if
    // nothing is chosen: a typed path followed by a cancel is written as typed.
    if (isServerUri(cxButtonEdit1->text()))
        refusePasswordInUri(cxButtonEdit1->text());
    bool chosen = false;
    const QString path =
        ui::dlg::openFile(this, QString(), m_settings.dataFolder(), QStringLiteral("База данных (*.db)"), &chosen);
    if (chosen)
        cxButtonEdit1->setText(path);
    // Written at once, also when the dialog was cancelled.
    m_settings.store(registrykeys::kDatabasePath, cxButtonEdit1->text());
}

// The order is check, confirm, store, open, remember, close. Three ways lead out without closing:
// an error, which leaves ok false, a refusal of the weak mode, and a failed open. The last two set
// kept, since a plain return from the inner function still counts as success.
void TSettingsFrm::Button1Click() {
    bool kept = false;
    const bool ok = guarded(this, [this, &kept] {
        const QString path = chosenDatabasePath();
        if (serverChoice->isChecked() && !confirmTlsMode(chosenServer())) {
            kept = true;
            return;
        }
        // A server has no file dialog to store it: the address is written
        // when the dialog closes on it.
        if (serverChoice->isChecked())
            m_settings.store(registrykeys::kDatabasePath, path);
        // Without a callback in m_openDatabase the path is taken untested. A server address is
        // already stored by now, whatever the attempt brings.
        if (m_openDatabase && !m_openDatabase(path)) {
            kept = true;
            return;
        }
        m_closedWithPath = path;
    });
    // A path the data module cannot use keeps the dialog open for another.
    if (ok && !kept)
        accept();
}

// Gives back the configured path at once when it is usable. Otherwise it shows the message, then
// the dialog, and returns the path the dialog closed with, which is not checked again here.
QString chooseUsableDatabase(QWidget *parent, Settings &settings, const QList<ui::SettingsPageSpec> &pages) {
    const QString configured = settings.databasePath();
    if (databaseFileUsable(configured))
        return configured;
    ui::dlg::message(parent, databaseFileMessage(configured), QApplication::applicationName(), QMessageBox::NoIcon,
                     QMessageBox::Ok);
    auto dialog = std::make_unique<TSettingsFrm>(parent, settings, pages);
    dialog->exec();
    // Copied back however the dialog was left, because its pages store changes at once and the
    // caller's settings would otherwise be out of date.
    settings = dialog->settings();
    return dialog->closedWithPath();
}

} // namespace vd
