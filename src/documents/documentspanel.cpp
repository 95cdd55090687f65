/*
 * Shows the documents of one case in a list with a PDF preview beside it, and carries out the
 * commands on them. The panel follows the case chosen in the data module, reads rows through the
 * documents:: functions, and rebuilds its list after a change instead of patching rows. Opening a
 * document writes a temporary copy whose hash is remembered; file watching and a settling timer
 * then lead to checkOpenedCopies(), which offers to store an edited copy as a new version.
 * Creating from a template runs two dialogs in turn, one to pick the template and one to correct
 * the values, before the filled file is added and opened. The dialogs for templates, the bin and
 * versions take their data module and GUID after construction and fill their lists from prepare().
 */
#include "documentspanel.h"

#include "data/datamodule.h"
#include "data/documentbin.h"
#include "data/documentstore.h"
#include "documents/core/casevalues.h"
#include "documents/core/documentfiles.h"
#include "documents/core/officefile.h"
#include "documents/core/pdfconvert.h"
#include "platform/atomicfile.h"
#include "platform/desktop.h"
#include "platform/filereason.h"
#include "platform/sha256.h"
#include "widgets/dialogs.h"
#include "widgets/feature.h"
#include "widgets/guard.h"
#include "widgets/workprogress.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMimeData>
#include <QPdfDocument>
#include <QPdfView>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vd {

namespace {

// Item data behind the visible text, kept in column 0 of the trees. The GUID belongs to whatever
// the list shows: a document, a deleted document, a template or a version.
constexpr int kGuidRole = Qt::UserRole;
// The name as it was when the list was filled. nameEdited() compares the edited text with it to
// tell a real rename from other item changes, and the panel puts it back when a rename fails.
constexpr int kNameRole = Qt::UserRole + 1;

// Picks the largest unit that keeps the number at 1 or more, in steps of 1024, with the Russian
// decimal comma. For example 1023 gives "1023 байт", 1536 gives "1,5 КБ" and 5242880 gives "5,0
// МБ"; gigabytes get two decimals, so 1610612736 gives "1,50 ГБ".
QString sizeText(qint64 bytes) {
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    if (bytes < 1024)
        return QStringLiteral("%1 байт").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 КБ").arg(ru.toString(double(bytes) / 1024, 'f', 1));
    if (bytes < qint64(1024) * 1024 * 1024)
        return QStringLiteral("%1 МБ").arg(ru.toString(double(bytes) / (1024 * 1024), 'f', 1));
    return QStringLiteral("%1 ГБ").arg(ru.toString(double(bytes) / (1024.0 * 1024 * 1024), 'f', 2));
}

// The SHA-256 of a file (hex), empty when it cannot be read.
QByteArray fileSha256(const QString &path) {
    // An existing empty file still gives the hash of zero bytes, which is not an empty string.
    // checkOpenedCopies() relies on this: an empty result there means that the file could not be
    // opened.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    platform::Sha256 hash;
    // Read in blocks of 1 MiB, so the memory used does not grow with the document. The buffer is
    // left unfilled at first because just the n bytes that were read are hashed.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (qint64 n; (n = f.read(buffer.data(), buffer.size())) > 0;)
        hash.add(buffer.constData(), n);
    return hash.hexResult();
}

// Judged by the last suffix without regard to case, not by the content: "Иск.DOCX" passes,
// "Иск.docx.pdf" does not.
bool isOffice(const QString &name) {
    const QString s = QFileInfo(name).suffix().toLower();
    return s == QLatin1String("docx") || s == QLatin1String("odt");
}

// The window's steps for the documents' work: the share of the bytes done,
// under `label` (empty: the window's title).
documents::Progress stepsOf(ui::WorkProgress &progress, const QString &label = {}) {
    // The window is captured by reference and must outlive the callback, while the label is
    // copied. With 3 of 12 bytes done the share is 0.25; an unknown or zero total gives 0 instead
    // of a division by zero. The result of step() is passed back, as a false from a Progress
    // callback stops the work.
    return [&progress, label](qint64 done, qint64 total) {
        return progress.step(label, total > 0 ? double(done) / double(total) : 0.0);
    };
}

// A window for the documents' work; its "Отмена" stops the work, which then
// leaves nothing behind.
class DocumentProgress : public ui::WorkProgress {
public:
    DocumentProgress(QWidget *parent, const QString &title)
        : ui::WorkProgress(parent, title, QStringLiteral("documentProgress"), true) {}
};

} // namespace

// Builds the widgets and their connections without touching the database. Until attach() and a
// case GUID arrive, the list stays empty and the preview box hidden.
DocumentsPanel::DocumentsPanel(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("documentsPanel"));
    setAccessibleName(QStringLiteral("Документы"));
    setAcceptDrops(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("documentsToolbar"));
    m_toolbar->setAccessibleName(QStringLiteral("Документы"));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Adds a command to whichever toolbar m_toolbar points at when it is called, which is why the
    // pointer is switched for the second row. The object name is what action() searches by, so
    // applyRights() depends on these strings staying the same.
    auto add = [this](const char *name, const QString &caption, void (DocumentsPanel::*handler)()) {
        QAction *a = m_toolbar->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(caption);
        a->setStatusTip(caption);
        // The handlers report a missing choice or a failed operation by throwing. They run inside
        // guarded() because an exception must not travel through Qt's signal delivery and event
        // loop. The handler pointer is captured by value, since the parameter is gone by the time
        // of a click.
        connect(a, &QAction::triggered, this,
                [this, handler] { guarded(this, [this, handler] { (this->*handler)(); }); });
        return a;
    };
    add("documentAdd", QStringLiteral("Добавить файлы…"), &DocumentsPanel::addFilesClick);
    add("documentOpen", QStringLiteral("Открыть"), &DocumentsPanel::openClick);
    add("documentSaveAs", QStringLiteral("Сохранить как…"), &DocumentsPanel::saveAsClick);
    add("documentSavePdf", QStringLiteral("Сохранить как PDF…"), &DocumentsPanel::savePdfClick);
    m_toolbar->addSeparator();
    add("documentFromTemplate", QStringLiteral("Создать документ по шаблону…"), &DocumentsPanel::fromTemplateClick);
    layout->addWidget(m_toolbar);
    // A second row, so that a narrow case editor shows every command
    // instead of hiding some behind the toolbar's "»".
    QToolBar *first = m_toolbar;
    m_toolbar2 = new QToolBar(this);
    m_toolbar2->setObjectName(QStringLiteral("documentsToolbar2"));
    m_toolbar2->setAccessibleName(QStringLiteral("Документы: правка"));
    m_toolbar2->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Points the add helper at the second row for the next four commands. The pointer must go back
    // to the first row afterwards, or action() would search the second toolbar twice and miss the
    // commands of the first.
    m_toolbar = m_toolbar2;
    add("documentRename", QStringLiteral("Переименовать"), &DocumentsPanel::renameClick);
    add("documentDelete", QStringLiteral("Удалить"), &DocumentsPanel::deleteClick);
    add("documentVersions", QStringLiteral("Версии…"), &DocumentsPanel::versionsClick);
    add("documentBin", QStringLiteral("Корзина…"), &DocumentsPanel::binClick);
    m_toolbar = first;
    layout->addWidget(m_toolbar2);

    m_watcher = new QFileSystemWatcher(this);
    m_settle = new QTimer(this);
    // Starting a running timer begins its second anew, so a burst of changes ends in one check:
    // signals at 0, 0.4 and 0.9 seconds lead to a single call at about 1.9 seconds.
    m_settle->setSingleShot(true);
    m_settle->setInterval(1000);
    // An application saves in several steps (a temporary file, a rename):
    // the copy is looked at once it has been still for a second.
    connect(m_watcher, &QFileSystemWatcher::fileChanged, m_settle, qOverload<>(&QTimer::start));
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_settle, qOverload<>(&QTimer::start));
    connect(m_settle, &QTimer::timeout, this, [this] { guarded(this, [this] { checkOpenedCopies(); }); });

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("documentsSplitter"));
    m_list = new QTreeWidget(m_splitter);
    m_list->setObjectName(QStringLiteral("documentsList"));
    m_list->setAccessibleName(QStringLiteral("Документы дела"));
    m_list->setRootIsDecorated(false);
    m_list->setAlternatingRowColors(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setHeaderLabels({QStringLiteral("Имя файла"), QStringLiteral("Размер"), QStringLiteral("Добавлен"),
                             QStringLiteral("Кто добавил")});
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    // Double click opens the document, while a click on a row already selected edits its name, as
    // set by the edit triggers above.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { guarded(this, [this] { openClick(); }); });
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this] { guarded(this, [this] { showPreview(); }); });
    // Connected without guarded() because nameEdited() guards the rename itself and needs to know
    // whether it failed. The signal also comes when code changes an item, so m_filling has to be
    // set while the list is being built.
    connect(m_list, &QTreeWidget::itemChanged, this, &DocumentsPanel::nameEdited);

    auto *previewBox = new QWidget(m_splitter);
    previewBox->setObjectName(QStringLiteral("documentPreviewBox"));
    auto *previewLayout = new QVBoxLayout(previewBox);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    m_previewLabel = new QLabel(QStringLiteral("Просмотр PDF"), previewBox);
    m_previewLabel->setObjectName(QStringLiteral("documentPreviewLabel"));
    previewLayout->addWidget(m_previewLabel);
    // The document belongs to the panel, not to the view, and stays the same object for the
    // panel's life. The view is tied to it once; showPreview() then just closes it and loads
    // another file into it.
    m_pdf = new QPdfDocument(this);
    m_preview = new QPdfView(previewBox);
    m_preview->setObjectName(QStringLiteral("documentPreview"));
    m_preview->setAccessibleName(QStringLiteral("Просмотр PDF"));
    m_preview->setPageMode(QPdfView::PageMode::MultiPage);
    m_preview->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_preview->setDocument(m_pdf);
    previewLayout->addWidget(m_preview, 1);
    // showPreview() finds this box as the parent of m_preview and shows or hides it whole, label
    // included. Putting the view into another container would change what gets hidden.
    previewBox->hide();
    m_splitter->addWidget(m_list);
    m_splitter->addWidget(previewBox);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 1);
    layout->addWidget(m_splitter, 1);
}

// Members are destroyed before the QObject children, so m_temp would remove its folder while
// m_pdf, a child, still had a file there open. Closing the document first lets go of that file.
DocumentsPanel::~DocumentsPanel() {
    m_pdf->close();
}

// Looks through both rows and returns nullptr for an unknown name, which callers have to check.
QAction *DocumentsPanel::action(const QString &objectName) const {
    for (const QToolBar *bar : {m_toolbar, m_toolbar2})
        for (QAction *a : bar->actions())
            if (a->objectName() == objectName)
                return a;
    return nullptr;
}

// Run by attach() and again whenever the person changes. Without a data module it asks for the
// rights of no person.
void DocumentsPanel::applyRights() {
    // A role that may not write cases (a Бухгалтер) reads and saves copies;
    // the commands that would change the documents are off.
    m_writable = ui::allows(m_dm ? m_dm->person() : nullptr, people::Right::WriteCases);
    for (const char *name : {"documentAdd", "documentRename", "documentDelete", "documentFromTemplate"})
        if (QAction *a = action(QString::fromLatin1(name)))
            a->setEnabled(m_writable);
    // Editing a name in the list is a second way to rename besides the command, and dropping files
    // a second way to add them, so both are switched together with the commands.
    m_list->setEditTriggers(m_writable ? QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked
                                       : QAbstractItemView::NoEditTriggers);
    setAcceptDrops(m_writable);
}

// Ties the panel to a data module; null leaves it without one, with the rights set to match. Each
// call adds its connections to those already made, so call it once for a data module. With
// followCases false the owner chooses the case through setCaseGuid().
void DocumentsPanel::attach(TDM *dm, bool followCases) {
    m_dm = dm;
    applyRights();
    if (!dm)
        return;
    connect(dm, &TDM::personChanged, this, [this] { applyRights(); });
    // An empty table name is taken as a change that may concern the documents too, so the list is
    // read again for it as well as for the documents' own table.
    connect(dm, &TDM::tableChangedElsewhere, this, [this](const QString &table) {
        if (table.isEmpty() || table == QLatin1String(documents::kDocumentTable))
            guarded(this, [this] { reload(); });
    });
    if (followCases && dm->qJob_ex) {
        Dataset *cases = dm->qJob_ex;
        // Takes the GUID of the current case row, or an empty string when the dataset is closed,
        // has no rows or has no current one, which empties the list. Comparing with m_case first
        // avoids reading the list again when a signal comes but the case is the same.
        auto follow = [this, cases] {
            const QString guid = cases->isActive() && !cases->isEmpty() && cases->currentRow() >= 0
                                     ? cases->text(QStringLiteral("GUID"))
                                     : QString();
            if (guid != m_case)
                guarded(this, [this, guid] { setCaseGuid(guid); });
        };
        connect(cases, &Dataset::currentChanged, this, follow);
        connect(cases, &Dataset::resetDone, this, follow);
        // The signals tell of later changes; this call picks up the case that is already current
        // at the time of attaching.
        follow();
    }
}

TDM &DocumentsPanel::dm() const {
    return requireDataModule(m_dm);
}

// Reads the list again even when the GUID is the same; an empty GUID leaves the list empty.
void DocumentsPanel::setCaseGuid(const QString &guid) {
    m_case = guid;
    reload();
}

// An empty string means that no row is current. The commands test for it and ask the user to
// choose a document.
QString DocumentsPanel::currentGuid() const {
    const QTreeWidgetItem *item = m_list->currentItem();
    return item ? item->data(0, kGuidRole).toString() : QString();
}

// Rebuilds the list and keeps the same document current, found again by GUID because the old items
// are destroyed by clear(). It also serves as the way to empty the list when there is no
// connection or no case.
void DocumentsPanel::reload() {
    const QString current = currentGuid();
    // Each item joins the tree as it is created, so setting its texts, data and flags emits
    // itemChanged. The flag keeps nameEdited() from taking that for a rename by the user.
    m_filling = true;
    m_list->clear();
    if (m_dm && m_dm->isConnected() && !m_case.isEmpty()) {
        for (const documents::DocumentInfo &d : documents::listDocuments(m_dm->Con(), m_case)) {
            auto *item = new QTreeWidgetItem(m_list);
            item->setText(0, d.fileName);
            item->setText(1, sizeText(d.size));
            item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
            item->setText(2, d.addedAt.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
            item->setText(3, d.addedBy);
            item->setData(0, kGuidRole, d.guid);
            item->setData(0, kNameRole, d.fileName);
            item->setToolTip(0, QStringLiteral("%1, SHA-256 %2").arg(d.fileName, d.sha256));
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            if (d.guid == current)
                m_list->setCurrentItem(item);
        }
    }
    m_filling = false;
    // Column 0 stretches over the remaining width, so just the others are fitted to their content.
    for (int c = 1; c < m_list->columnCount(); ++c)
        m_list->resizeColumnToContents(c);
    // If the former document is gone, the loop above makes no row current and sends no signal.
    // This call brings the preview in line with the list in that case too.
    showPreview();
}

// Adds files to the current case and makes the last one added current. The callers here, the file
// dialog and the drop, pass a list that is not empty.
void DocumentsPanel::addFiles(const QStringList &paths) {
    if (m_case.isEmpty())
        throw Error(QStringLiteral("Выберите дело, к которому добавить документы"));
    Database &db = dm().Con();
    // Done before the progress window and the transaction, so a refusal comes before work on the
    // files has begun.
    documents::requireTables(db);
    DocumentProgress progress(this, QStringLiteral("Добавление документов"));
    QString last;
    // Every file or none: one transaction, so a cancel or a failure leaves
    // no part of the batch behind.
    {
        Transaction tx(db, Transaction::Kind::Write);
        for (const QString &path : paths) {
            last = documents::addCaseFile(
                db, m_case, path,
                stepsOf(progress, QStringLiteral("Добавление «%1»…").arg(QFileInfo(path).fileName())));
        }
        // Reached after the last file went in; an exception from addCaseFile leaves the block
        // without it. The list is read again after the block, when the transaction has ended.
        tx.commit();
    }
    reload();
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (m_list->topLevelItem(i)->data(0, kGuidRole).toString() == last)
            m_list->setCurrentItem(m_list->topLevelItem(i));
}

void DocumentsPanel::addFilesClick() {
    const QStringList paths = ui::dlg::openFiles(this, QStringLiteral("Добавить документы"),
                                                 QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                                 QStringLiteral("Все файлы (*)"));
    if (!paths.isEmpty())
        addFiles(paths);
}

// Writes the stored bytes to a file that other programs and the PDF viewer can read, and returns
// its path. Opening, converting to PDF and the preview all go through here. A document has the
// same path for as long as the folder lives and its name stays the same, so the path can serve as
// the key in m_opened.
QString DocumentsPanel::writeTemporaryCopy(const QString &guid) {
    // The folder is made at the first need and then shared by the copies of this panel; it is made
    // anew if it is not valid.
    if (!m_temp || !m_temp->isValid()) {
        // QTemporaryDir makes its folder 0700; it goes with the program.
        m_temp = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("vendrake-XXXXXX")));
        if (!m_temp->isValid())
            throw Error(QStringLiteral("Не удалось создать временную папку: %1").arg(m_temp->errorString()));
    }
    const documents::DocumentInfo info = documents::documentInfo(dm().Con(), guid);
    // Each copy in a folder of its own, so two documents of one name do not
    // meet and the name the application shows is the document's.
    const QString folder = m_temp->filePath(QString(guid).remove(QLatin1Char('{')).remove(QLatin1Char('}')));
    if (!platform::makePrivateFolder(folder))
        throw Error(QStringLiteral("Не удалось создать временную папку %1").arg(folder));
    // The braces of the GUID are dropped for the folder, so "{A1-B2}" becomes "A1-B2". The stored
    // file name passes through safeFileName() before it becomes part of a path.
    const QString path = QDir(folder).filePath(documents::safeFileName(info.fileName));
    DocumentProgress progress(this, QStringLiteral("Чтение «%1»").arg(info.fileName));
    documents::saveDocument(dm().Con(), guid, path, stepsOf(progress));
    return path;
}

void DocumentsPanel::openClick() {
    const QString guid = currentGuid();
    if (guid.isEmpty())
        throw Error(QStringLiteral("Выберите документ"));
    openCopy(guid);
}

// Hands a copy to the application the desktop has for it and starts watching for edits. The
// document itself changes later, if the user agrees in checkOpenedCopies().
void DocumentsPanel::openCopy(const QString &guid) {
    const QString path = writeTemporaryCopy(guid);
    m_lastOpened = path;
    // The hash is taken after writing and before another program gets the file, so it is the state
    // that later edits are compared with. Opening the same document again replaces the entry for
    // that path.
    m_opened.insert(path, {guid, fileSha256(path)});
    // The file, and its folder: an application that saves by writing a new
    // file and renaming it over the copy is seen by the folder's change.
    m_watcher->addPath(path);
    m_watcher->addPath(QFileInfo(path).absolutePath());
    const QString name = documents::documentInfo(dm().Con(), guid).fileName;
    // The answer from the desktop can come after the panel has been closed, so the callback holds
    // a guarded pointer and checks it before use.
    QPointer<DocumentsPanel> self(this);
    desktop::openFile(path, this, [self, guid, name](const QString &reason) {
        if (!self)
            return;
        guarded(self, [&] {
            if (ui::dlg::message(self,
                                 QStringLiteral("Документ «%1» не открылся: %2.\n\nСохранить его в файл, чтобы "
                                                "открыть другой программой?")
                                     .arg(name, reason),
                                 QStringLiteral("Документы"), QMessageBox::Warning,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
                self->saveDocumentAs(guid);
        });
    });
}

// Compares each opened copy with the hash last seen and offers to store a changed one as a new
// version. Called by the settling timer, so it has to cope with copies that have not changed, are
// gone for the moment or belong to a deleted document.
void DocumentsPanel::checkOpenedCopies() {
    if (m_asking || !m_dm || !m_dm->isConnected())
        return;
    // The question box runs an event loop of its own in which the timer can fire again. The flag
    // stops a second pass from asking on top of the first, and the scope guard clears it on an
    // exception as well.
    m_asking = true;
    const auto done = qScopeGuard([this] { m_asking = false; });
    for (auto it = m_opened.begin(); it != m_opened.end(); ++it) {
        const QString path = it.key();
        // Watched again: a rename over the copy ends the old file's watch.
        if (QFileInfo::exists(path) && !m_watcher->files().contains(path))
            m_watcher->addPath(path);
        // An empty hash means that the file could not be opened just now, for instance between the
        // steps of a save; the remembered hash is left as it was.
        const QByteArray sha = fileSha256(path);
        if (sha.isEmpty() || sha == it->sha256)
            continue;
        // Remembered before the question, so a "No" is not followed by the same question for the
        // same bytes; a later save with other content asks again.
        it->sha256 = sha;
        const QString guid = it->guid;
        documents::DocumentInfo info;
        try {
            info = documents::documentInfo(dm().Con(), guid);
        } catch (const Error &) {
            continue; // deleted meanwhile: nothing to store it as
        }
        // Nothing to store when the copy equals the stored document. This happens when an edit was
        // declined and then undone: the hash differs from the one last seen but is the document's
        // own again. Both sides are hex text.
        if (info.sha256.toLatin1() == sha)
            continue;
        if (ui::dlg::message(this,
                             QStringLiteral("Открытый документ «%1» изменён.\n\nСохранить изменения в программе как "
                                            "новую версию документа? Прежняя версия останется в списке «Версии…».")
                                 .arg(info.fileName),
                             QStringLiteral("Документы"), QMessageBox::Question,
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            continue;
        DocumentProgress progress(this, QStringLiteral("Сохранение «%1»").arg(info.fileName));
        // The text is extracted from the changed copy, so what is stored beside the new version
        // matches its bytes.
        documents::storeNewVersion(dm().Con(), guid, path, documents::extractText(path), stepsOf(progress));
        reload();
        selectGuid(guid);
    }
}

// Makes the document's row current, which also brings up its preview through currentItemChanged.
// Without a match the current row stays.
void DocumentsPanel::selectGuid(const QString &guid) {
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (m_list->topLevelItem(i)->data(0, kGuidRole).toString() == guid)
            m_list->setCurrentItem(m_list->topLevelItem(i));
}

void DocumentsPanel::saveAsClick() {
    const QString guid = currentGuid();
    if (guid.isEmpty())
        throw Error(QStringLiteral("Выберите документ"));
    saveDocumentAs(guid);
}

// Takes the GUID instead of reading the current row, because the callback in openCopy() may call
// it when another row has become current. A cancelled file dialog gives an empty path and ends the
// command.
void DocumentsPanel::saveDocumentAs(const QString &guid) {
    const documents::DocumentInfo info = documents::documentInfo(dm().Con(), guid);
    const QString path = ui::dlg::saveFile(
        this, QStringLiteral("Сохранить документ"),
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(info.fileName),
        QStringLiteral("Все файлы (*)"));
    if (path.isEmpty())
        return;
    DocumentProgress progress(this, QStringLiteral("Сохранение «%1»").arg(info.fileName));
    documents::saveDocument(dm().Con(), guid, path, stepsOf(progress));
}

// Works in an order that fails early: the kind of document and the presence of LibreOffice are
// checked before the user is asked for a file name.
void DocumentsPanel::savePdfClick() {
    const QString guid = currentGuid();
    if (guid.isEmpty())
        throw Error(QStringLiteral("Выберите документ"));
    const documents::DocumentInfo info = documents::documentInfo(dm().Con(), guid);
    if (!isOffice(info.fileName))
        throw Error(QStringLiteral("В PDF сохраняются документы .docx и .odt"));
    if (documents::sofficeProgram().isEmpty())
        documents::convertToPdf(QString()); // says which package to install
    const QString path =
        ui::dlg::saveFile(this, QStringLiteral("Сохранить как PDF"),
                          QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                              .filePath(QFileInfo(info.fileName).completeBaseName() + QStringLiteral(".pdf")),
                          QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    // Converted from a temporary copy, as LibreOffice needs a file on disk. The copy is written
    // before the conversion's window is made, since writing it shows progress of its own.
    const QString copy = writeTemporaryCopy(guid);
    // LibreOffice takes a few seconds to start: past a second the progress
    // window shows, and its "Отмена" stops the conversion.
    DocumentProgress progress(this, QStringLiteral("Преобразование «%1» в PDF").arg(info.fileName));
    // The conversion runs to its end as an argument, before the target is touched, so a failure, a
    // cancel or the 120 second limit leaves an existing PDF as it was. The callback drops both
    // numbers it is given: they measure time against the limit, not how much of the document is
    // done.
    platform::writeFileAtomically(
        path, documents::convertToPdf(copy, 120000, [&progress](qint64, qint64) { return progress.step({}, -1); }));
}

// Just opens the editor in the name cell. The new name arrives through itemChanged in
// nameEdited(), the same path as editing with F2 or a click.
void DocumentsPanel::renameClick() {
    QTreeWidgetItem *item = m_list->currentItem();
    if (!item)
        throw Error(QStringLiteral("Выберите документ"));
    m_list->editItem(item, 0);
}

// Stores a new name typed into column 0. Changes made by code and changes that leave the text
// equal to the stored name are passed over, so closing the editor without a change writes nothing.
void DocumentsPanel::nameEdited(QTreeWidgetItem *item, int column) {
    if (m_filling || column != 0)
        return;
    const QString guid = item->data(0, kGuidRole).toString();
    const QString before = item->data(0, kNameRole).toString();
    if (item->text(0) == before)
        return;
    const bool ok = guarded(this, [&] { documents::renameDocument(dm().Con(), guid, item->text(0)); });
    if (!ok) {
        // Putting the old name back emits itemChanged again; the flag keeps that from being
        // handled as another edit.
        m_filling = true;
        item->setText(0, before);
        m_filling = false;
        return;
    }
    reload();
}

// Moves the selected documents to the case's bin after a question. One transaction covers the
// selection, so a failure on one document leaves the others undeleted too.
void DocumentsPanel::deleteClick() {
    const QList<QTreeWidgetItem *> items = m_list->selectedItems();
    if (items.isEmpty())
        throw Error(QStringLiteral("Выберите документ"));
    const QString question =
        (items.size() == 1 ? QStringLiteral("Удалить документ «%1»?").arg(items.first()->text(0))
                           : QStringLiteral("Удалить выбранные документы (%1)?").arg(items.size())) +
        QStringLiteral("\n\nУдалённые документы хранятся в корзине дела, пока её не очистят: их можно вернуть "
                       "командой «Корзина…».");
    if (ui::dlg::message(this, question, QStringLiteral("Документы"), QMessageBox::Question,
                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    Database &db = dm().Con();
    {
        Transaction tx(db, Transaction::Kind::Write);
        for (QTreeWidgetItem *item : items)
            documents::deleteDocument(db, item->data(0, kGuidRole).toString());
        tx.commit();
    }
    reload();
}

// Runs from choosing a template to opening the finished document. Nothing is added to the case
// until both dialogs are accepted and the template has been filled, so a cancel in either leaves
// the case as it was.
void DocumentsPanel::fromTemplateClick() {
    if (m_case.isEmpty())
        throw Error(QStringLiteral("Выберите дело, для которого создать документ"));
    Database &db = dm().Con();
    documents::requireTables(db);
    TTemplateFrm picker(this);
    picker.attach(m_dm);
    if (picker.exec() != QDialog::Accepted || picker.chosenGuid().isEmpty())
        return;
    const QByteArray bytes = documents::templateContent(db, picker.chosenGuid());
    // The values are shown first: a form to correct, an empty one to fill.
    TFillValuesFrm check(this);
    // The dialog shows the template's fields that the case has a value for. A field without one is
    // skipped there, stays missing from check.values() and so comes back in filled.unknown.
    check.setValues(documents::templateFields(bytes), documents::caseValues(db, m_case, QDate::currentDate()));
    if (check.exec() != QDialog::Accepted)
        return;
    const documents::FillResult filled = documents::fillTemplate(bytes, check.values());
    // The suffix follows the format found in the file's content, not a file name. A template
    // called "Иск", the stem "12" and a .docx give "Иск — 12.docx" before safeFileName() sees it.
    const QString name = documents::safeFileName(
        QStringLiteral("%1 — %2.%3")
            .arg(picker.chosenName(), documents::caseFileStem(db, m_case), documents::suffixOf(filled.format)));
    // The text is taken from the filled file, so it holds the values and not the placeholders they
    // replaced.
    documents::NewDocument doc{m_case, name, documents::officeText(filled.file)};
    QBuffer in;
    // QBuffer ignores setData() while it is open, so the bytes have to be set first.
    in.setData(filled.file);
    in.open(QIODevice::ReadOnly);
    const QString guid = documents::addDocument(db, doc, in, filled.file.size());
    reload();
    selectGuid(guid);
    // Such placeholders stand in the document as {{Name}}. The user is told before the document
    // opens, so that they can be completed there.
    if (!filled.unknown.isEmpty())
        ui::dlg::message(this,
                         QStringLiteral("Документ создан, но эти поля шаблона не заполнены (их нет среди полей "
                                        "дела): %1")
                             .arg(filled.unknown.join(QStringLiteral(", "))),
                         QStringLiteral("Документы"), QMessageBox::Warning);
    // Opened like an existing document, with its copy watched, so edits made right away can be
    // stored as a new version.
    openCopy(guid);
}

// The dialog can change which content is current, so the list is read again after it closes,
// whatever its result.
void DocumentsPanel::versionsClick() {
    const QString guid = currentGuid();
    if (guid.isEmpty())
        throw Error(QStringLiteral("Выберите документ"));
    documents::requireTables(dm().Con());
    TDocumentVersionsFrm versions(this);
    versions.attach(m_dm, guid);
    versions.exec();
    reload();
}

// Needs a case, not a selected document, as the bin belongs to the case. Restored documents appear
// through the reload after the dialog.
void DocumentsPanel::binClick() {
    if (m_case.isEmpty())
        throw Error(QStringLiteral("Выберите дело"));
    documents::requireTables(dm().Con());
    TDocumentBinFrm bin(this);
    bin.attach(m_dm, m_case);
    bin.exec();
    reload();
}

// Shows the current row if its name ends in .pdf, in either letter case, and hides the preview box
// otherwise. Called when the current row changes and at the end of reload().
void DocumentsPanel::showPreview() {
    QWidget *box = m_preview->parentWidget();
    const QTreeWidgetItem *item = m_list->currentItem();
    const bool pdf = item && QFileInfo(item->text(0)).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
    // Closed before anything else: after a reload the same document may be current, and its copy
    // is then written to the very path the viewer had open.
    m_pdf->close();
    if (!pdf || !m_dm) {
        box->hide();
        return;
    }
    const QString path = writeTemporaryCopy(item->data(0, kGuidRole).toString());
    if (m_pdf->load(path) != QPdfDocument::Error::None) {
        // The box stays visible with the reason in its label, and just the page view is hidden;
        // the next PDF that loads shows it again.
        m_previewLabel->setText(QStringLiteral("PDF не открывается: файл повреждён или защищён паролем"));
        m_preview->hide();
    } else {
        m_previewLabel->setText(QStringLiteral("%1 — страниц: %2").arg(item->text(0)).arg(m_pdf->pageCount()));
        m_preview->show();
    }
    box->show();
}

// Accepts a drag when a case is chosen, the person may write, and the URLs are all local files; a
// single web address among them turns the whole drag down.
void DocumentsPanel::dragEnterEvent(QDragEnterEvent *event) {
    const QMimeData *mime = event->mimeData();
    if (mime && mime->hasUrls() && !m_case.isEmpty() && m_writable) {
        for (const QUrl &url : mime->urls())
            if (!url.isLocalFile())
                return;
        event->acceptProposedAction();
    }
}

// Keeps regular files and passes over folders: two files and a folder dropped together add the two
// files. With nothing left the drop is not accepted.
void DocumentsPanel::dropEvent(QDropEvent *event) {
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
            paths << url.toLocalFile();
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    guarded(this, [this, paths] { addFiles(paths); });
}

// Lets the user pick a template and also manage the stored ones. The caller reads chosenGuid() and
// chosenName() after exec(), while the dialog object still exists.
TTemplateFrm::TTemplateFrm(QWidget *parent) : ui::ModalDialog(parent) {
    setObjectName(QStringLiteral("TTemplateFrm"));
    setWindowTitle(QStringLiteral("Создать документ по шаблону"));
    setAccessibleName(windowTitle());
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("Шаблон:"), this);
    layout->addWidget(label);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("templateList"));
    m_list->setAccessibleName(QStringLiteral("Шаблоны"));
    label->setBuddy(m_list);
    layout->addWidget(m_list, 1);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *create = buttons->addButton(QStringLiteral("Создать"), QDialogButtonBox::AcceptRole);
    create->setObjectName(QStringLiteral("templateCreate"));
    QPushButton *add = buttons->addButton(QStringLiteral("Добавить шаблон…"), QDialogButtonBox::ActionRole);
    add->setObjectName(QStringLiteral("templateAdd"));
    QPushButton *cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("templateCancel"));
    // The templates' own commands in a row of their own above.
    auto *manage = new QHBoxLayout;
    // These buttons act on the list and leave the dialog open. Auto-default is off because a
    // QDialog would otherwise let Enter press one of them, deletion included.
    auto button = [&](const char *name, const QString &caption, void (TTemplateFrm::*handler)()) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        manage->addWidget(b);
        connect(b, &QPushButton::clicked, this,
                [this, handler] { guarded(this, [this, handler] { (this->*handler)(); }); });
    };
    button("templateFields", QStringLiteral("Поля…"), &TTemplateFrm::fieldsClick);
    button("templateReplace", QStringLiteral("Заменить файл…"), &TTemplateFrm::replaceTemplateClick);
    button("templateDelete", QStringLiteral("Удалить"), &TTemplateFrm::deleteTemplateClick);
    manage->addStretch(1);
    layout->addLayout(manage);
    auto *hint =
        new QLabel(QStringLiteral("Чтобы переименовать шаблон, щёлкните по выбранному имени или нажмите F2."), this);
    hint->setObjectName(QStringLiteral("templateHint"));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    layout->addWidget(buttons);
    m_list->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    connect(m_list, &QListWidget::itemChanged, this, &TTemplateFrm::nameEdited);
    // Without a current template the button does nothing and the dialog stays open, so it is not
    // accepted this way with nothing chosen.
    connect(create, &QPushButton::clicked, this, [this] {
        if (m_list->currentItem())
            done(QDialog::Accepted);
    });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { done(QDialog::Accepted); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(add, &QPushButton::clicked, this, [this] { guarded(this, [this] { addTemplateClick(); }); });
    resize(460, 320);
}

// Empty when no row is current; fromTemplateClick() treats that like a cancel.
QString TTemplateFrm::chosenGuid() const {
    return m_list->currentItem() ? m_list->currentItem()->data(kGuidRole).toString() : QString();
}

QString TTemplateFrm::chosenName() const {
    return m_list->currentItem() ? m_list->currentItem()->text() : QString();
}

// The list is filled here and not in the constructor, because attach() supplies the data module
// after construction.
void TTemplateFrm::prepare() {
    reload();
}

// Fills the list and makes the template with the given GUID current. With an empty GUID the first
// row is taken; a GUID that is no longer listed leaves no row chosen by this loop.
void TTemplateFrm::reload(const QString &current) {
    m_filling = true;
    // Clears the flag on the early return and on an exception from the database too; left set, it
    // would make nameEdited() ignore later renames.
    const auto done = qScopeGuard([this] { m_filling = false; });
    m_list->clear();
    if (!m_dm || !m_dm->isConnected())
        return;
    for (const documents::TemplateInfo &t : documents::listTemplates(m_dm->Con())) {
        auto *item = new QListWidgetItem(t.name, m_list);
        item->setData(kGuidRole, t.guid);
        item->setData(kNameRole, t.name);
        item->setToolTip(t.fileName);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        // The item is already in the list when this is tested, so a count of 1 is true for the
        // first row alone.
        if (t.guid == current || (current.isEmpty() && m_list->count() == 1))
            m_list->setCurrentItem(item);
    }
}

// Stores a changed template name. The GUID and the old name are read from the item beforehand, and
// the deferred reload gets the GUID by value because it destroys the item.
void TTemplateFrm::nameEdited(QListWidgetItem *item) {
    if (m_filling)
        return;
    const QString guid = item->data(kGuidRole).toString();
    const QString before = item->data(kNameRole).toString();
    if (item->text() == before)
        return;
    guarded(this, [&] { documents::renameTemplate(requireDataModule(m_dm).Con(), guid, item->text()); });
    // Listed again either way (once the edit has ended): a refused name goes
    // back to the stored one.
    QTimer::singleShot(0, this, [this, guid] { guarded(this, [this, guid] { reload(guid); }); });
}

// Shows which fields the chosen template contains and what each stands for, so that a misspelt
// name is noticed before a document is made from it.
void TTemplateFrm::fieldsClick() {
    const QString guid = chosenGuid();
    if (guid.isEmpty())
        throw Error(QStringLiteral("Выберите шаблон"));
    Database &db = requireDataModule(m_dm).Con();
    const QMap<QString, QString> known = documents::placeholderNames();
    QStringList lines;
    for (const QString &field : documents::templateFields(documents::templateContent(db, guid)))
        lines << (known.contains(field)
                      ? QStringLiteral("{{%1}} — %2").arg(field, known.value(field))
                      : QStringLiteral("{{%1}} — неизвестное поле: останется в документе как есть").arg(field));
    // The name and the lines go into one arg() call, which fills both in a single pass: a template
    // name that itself contains "%2" is not taken for a place to fill.
    ui::dlg::message(this,
                     lines.isEmpty()
                         ? QStringLiteral("В шаблоне «%1» нет полей.").arg(chosenName())
                         : QStringLiteral("Поля шаблона «%1»:\n\n%2").arg(chosenName(), lines.join(QLatin1Char('\n'))),
                     QStringLiteral("Шаблоны"), QMessageBox::Information);
}

// Puts another file under the same template GUID, so the template stays the chosen one after the
// reload. The format check is called for the exception it throws, which comes before the database
// is touched.
void TTemplateFrm::replaceTemplateClick() {
    const QString guid = chosenGuid();
    if (guid.isEmpty())
        throw Error(QStringLiteral("Выберите шаблон"));
    const QString path = ui::dlg::openFile(this, QStringLiteral("Новый файл шаблона «%1»").arg(chosenName()),
                                           QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                           QStringLiteral("Документы (*.docx *.odt)"));
    if (path.isEmpty())
        return;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не удалось прочитать %1: %2").arg(path, platform::fileReason(f)));
    const QByteArray bytes = f.readAll();
    documents::officeFormat(bytes);
    documents::replaceTemplate(requireDataModule(m_dm).Con(), guid, QFileInfo(path).fileName(), bytes);
    reload(guid);
}

// Reloads without a GUID, as the deleted one is gone, so the first remaining template becomes
// current.
void TTemplateFrm::deleteTemplateClick() {
    const QString guid = chosenGuid();
    if (guid.isEmpty())
        throw Error(QStringLiteral("Выберите шаблон"));
    if (ui::dlg::message(
            this, QStringLiteral("Удалить шаблон «%1»? Документы, уже созданные по нему, останутся.").arg(chosenName()),
            QStringLiteral("Шаблоны"), QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    documents::deleteTemplate(requireDataModule(m_dm).Con(), guid);
    reload();
}

void TTemplateFrm::addTemplateClick() {
    const QString path = ui::dlg::openFile(this, QStringLiteral("Добавить шаблон"),
                                           QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                           QStringLiteral("Документы (*.docx *.odt)"));
    if (path.isEmpty())
        return;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не удалось прочитать %1: %2").arg(path, platform::fileReason(f)));
    const QByteArray bytes = f.readAll();
    documents::officeFormat(bytes); // a damaged file is refused now, not when it is used
    // The template is named after the file without its last suffix: "Иск.общий.docx" becomes
    // "Иск.общий". The full file name is passed along as well, and the new GUID makes the added
    // template the chosen one.
    const QString guid = documents::addTemplate(requireDataModule(m_dm).Con(), QFileInfo(path).completeBaseName(),
                                                QFileInfo(path).fileName(), bytes);
    reload(guid);
}

// A table of field names and editable values that the user checks before a document is filled.
// Empty values are pointed out but do not block the "Создать" button.
TFillValuesFrm::TFillValuesFrm(QWidget *parent) : ui::ModalDialog(parent) {
    setObjectName(QStringLiteral("TFillValuesFrm"));
    setWindowTitle(QStringLiteral("Значения полей шаблона"));
    setAccessibleName(windowTitle());
    auto *layout = new QVBoxLayout(this);
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("fillNotice"));
    m_notice->setWordWrap(true);
    layout->addWidget(m_notice);
    m_table = new QTableWidget(0, 2, this);
    m_table->setObjectName(QStringLiteral("fillValues"));
    m_table->setAccessibleName(QStringLiteral("Значения полей"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Поле"), QStringLiteral("Значение")});
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_table->setEditTriggers(QAbstractItemView::AllEditTriggers);
    layout->addWidget(m_table, 1);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *create = buttons->addButton(QStringLiteral("Создать"), QDialogButtonBox::AcceptRole);
    create->setObjectName(QStringLiteral("fillCreate"));
    QPushButton *cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("fillCancel"));
    connect(create, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    // Each finished edit renews the marks and the notice, which always describe the whole table
    // and not just the changed cell.
    connect(m_table, &QTableWidget::itemChanged, this, [this] { markEmpty(); });
    layout->addWidget(buttons);
    resize(640, 420);
}

// Fills the table with the template's fields and remembers the full set of values, including those
// the template does not use. Calling it again replaces both.
void TFillValuesFrm::setValues(const QStringList &fields, const QMap<QString, QString> &values) {
    m_values = values;
    // Setting a cell emits itemChanged, and markEmpty() would then read the value cell of a row
    // that so far has just its name. With the signals held back the marking is done once, after
    // the loop.
    const QSignalBlocker quiet(m_table);
    m_table->setRowCount(0);
    for (const QString &field : fields) {
        if (!values.contains(field))
            continue; // an unknown placeholder is named after the fill
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        auto *name = new QTableWidgetItem(QStringLiteral("{{%1}}").arg(field));
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        // The cell shows the name in braces; the bare name is kept here, as values() needs it for
        // the key that fillTemplate() looks up.
        name->setData(Qt::UserRole, field);
        m_table->setItem(row, 0, name);
        m_table->setItem(row, 1, new QTableWidgetItem(values.value(field)));
    }
    markEmpty();
}

// Lays the edited values, trimmed, over the ones given to setValues(). Values of fields not in the
// table are returned unchanged, and a field cleared by the user stays in the map with an empty
// text, so its placeholder is replaced by nothing and is not reported as unknown.
QMap<QString, QString> TFillValuesFrm::values() const {
    QMap<QString, QString> out = m_values;
    for (int r = 0; r < m_table->rowCount(); ++r)
        out.insert(m_table->item(r, 0)->data(Qt::UserRole).toString(), m_table->item(r, 1)->text().trimmed());
    return out;
}

// Gives the names as shown, in braces, since they go straight into the notice. A value of blanks
// counts as empty, in step with the trimming in values().
QStringList TFillValuesFrm::emptyFields() const {
    QStringList out;
    for (int r = 0; r < m_table->rowCount(); ++r)
        if (m_table->item(r, 1)->text().trimmed().isEmpty())
            out << m_table->item(r, 0)->text();
    return out;
}

void TFillValuesFrm::markEmpty() {
    // Setting a background or tool tip also emits itemChanged, which would call this method again
    // from within itself.
    const QSignalBlocker quiet(m_table);
    for (int r = 0; r < m_table->rowCount(); ++r) {
        QTableWidgetItem *value = m_table->item(r, 1);
        const bool empty = value->text().trimmed().isEmpty();
        // A default brush and an empty tool tip take the mark off again once a value has been
        // typed in.
        value->setBackground(empty ? QBrush(QColor(255, 224, 224)) : QBrush());
        value->setToolTip(empty ? QStringLiteral("Значение пусто: в документе здесь ничего не будет") : QString());
    }
    const QStringList empty = emptyFields();
    m_notice->setText(
        empty.isEmpty()
            ? QStringLiteral("Проверьте значения полей; любое можно исправить (например, падеж имени).")
            : QStringLiteral("Пустые значения: %1. Впишите их здесь или заполните в деле; пустое поле останется "
                             "в документе пустым.")
                  .arg(empty.join(QStringLiteral(", "))));
    m_notice->setStyleSheet(empty.isEmpty() ? QString() : QStringLiteral("color: #a00000;"));
}

namespace {

// The common look of the bin's and the versions' lists. The tree belongs to the parent passed in,
// and column 0 takes the spare width, so the lists pair this with fitColumns().
QTreeWidget *dialogList(QWidget *parent, const char *name, const QString &accessible, const QStringList &headers) {
    auto *list = new QTreeWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setAccessibleName(accessible);
    list->setRootIsDecorated(false);
    list->setAlternatingRowColors(true);
    list->setHeaderLabels(headers);
    list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    return list;
}

QString chosenOf(const QTreeWidget *list) {
    const QTreeWidgetItem *item = list->currentItem();
    return item ? item->data(0, kGuidRole).toString() : QString();
}

// Starts at column 1 because dialogList() lets column 0 stretch. Called after filling, when the
// contents to measure are there.
void fitColumns(QTreeWidget *list) {
    for (int c = 1; c < list->columnCount(); ++c)
        list->resizeColumnToContents(c);
}

} // namespace

// Lists the deleted documents of one case, to be restored or removed for good. Several rows can be
// selected for the first two buttons; emptying takes the whole bin.
TDocumentBinFrm::TDocumentBinFrm(QWidget *parent) : ui::ModalDialog(parent) {
    setObjectName(QStringLiteral("TDocumentBinFrm"));
    setWindowTitle(QStringLiteral("Корзина документов дела"));
    setAccessibleName(windowTitle());
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("Удалённые документы хранятся здесь, пока корзину не очистят."), this);
    label->setWordWrap(true);
    layout->addWidget(label);
    m_list = dialogList(this, "binList", QStringLiteral("Удалённые документы"),
                        {QStringLiteral("Имя файла"), QStringLiteral("Размер"), QStringLiteral("Удалён"),
                         QStringLiteral("Кто удалил")});
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(m_list, 1);
    auto *buttons = new QDialogButtonBox(this);
    // A null handler makes a button without an action of its own: "Закрыть" is connected to
    // reject() separately, as that is not one of this class's click handlers.
    auto add = [&](const char *name, const QString &caption, QDialogButtonBox::ButtonRole role,
                   void (TDocumentBinFrm::*handler)()) {
        QPushButton *b = buttons->addButton(caption, role);
        b->setObjectName(QString::fromLatin1(name));
        if (handler)
            connect(b, &QPushButton::clicked, this,
                    [this, handler] { guarded(this, [this, handler] { (this->*handler)(); }); });
        return b;
    };
    add("binRestore", QStringLiteral("Восстановить"), QDialogButtonBox::ActionRole, &TDocumentBinFrm::restoreClick);
    add("binPurge", QStringLiteral("Удалить навсегда"), QDialogButtonBox::ActionRole, &TDocumentBinFrm::purgeClick);
    add("binEmpty", QStringLiteral("Очистить корзину"), QDialogButtonBox::ActionRole, &TDocumentBinFrm::emptyClick);
    QPushButton *close = add("binClose", QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole, nullptr);
    connect(close, &QPushButton::clicked, this, [this] { reject(); });
    layout->addWidget(buttons);
    resize(640, 360);
}

// Sets what reload() reads, so it has to come before the dialog is run, as binClick() does.
void TDocumentBinFrm::attach(TDM *dm, const QString &caseGuid) {
    m_dm = dm;
    m_case = caseGuid;
}

void TDocumentBinFrm::prepare() {
    reload();
}

// Used at the start and after each command, so the list shows what the database holds now. Without
// a connection it is left empty.
void TDocumentBinFrm::reload() {
    m_list->clear();
    if (!m_dm || !m_dm->isConnected())
        return;
    for (const documents::DeletedDocument &d : documents::listDeleted(m_dm->Con(), m_case)) {
        auto *item = new QTreeWidgetItem(m_list);
        item->setText(0, d.info.fileName);
        item->setText(1, sizeText(d.info.size));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(2, d.deletedAt.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
        item->setText(3, d.deletedBy);
        item->setData(0, kGuidRole, d.info.guid);
    }
    // The first row becomes current, so that the keyboard has a starting point after the old rows
    // are gone.
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
    fitColumns(m_list);
}

// Restores the selected documents in one transaction: if one cannot be restored, the others stay
// in the bin as well. The panel shows them after the dialog closes.
void TDocumentBinFrm::restoreClick() {
    const QList<QTreeWidgetItem *> items = m_list->selectedItems();
    if (items.isEmpty())
        throw Error(QStringLiteral("Выберите документ"));
    Database &db = requireDataModule(m_dm).Con();
    {
        Transaction tx(db, Transaction::Kind::Write);
        for (const QTreeWidgetItem *item : items)
            documents::restoreDeleted(db, item->data(0, kGuidRole).toString());
        tx.commit();
    }
    reload();
}

// Removes the selected documents for good, after a warning that names a single document or gives
// the number of several. As with restoring, one transaction covers the selection.
void TDocumentBinFrm::purgeClick() {
    const QList<QTreeWidgetItem *> items = m_list->selectedItems();
    if (items.isEmpty())
        throw Error(QStringLiteral("Выберите документ"));
    const QString what = items.size() == 1 ? QStringLiteral("документ «%1»").arg(items.first()->text(0))
                                           : QStringLiteral("выбранные документы (%1)").arg(items.size());
    if (ui::dlg::message(this, QStringLiteral("Удалить %1 навсегда? Вернуть их будет нельзя.").arg(what),
                         QStringLiteral("Корзина"), QMessageBox::Warning,
                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    Database &db = requireDataModule(m_dm).Con();
    {
        Transaction tx(db, Transaction::Kind::Write);
        for (const QTreeWidgetItem *item : items)
            documents::purgeDeleted(db, item->data(0, kGuidRole).toString());
        tx.commit();
    }
    reload();
}

// Works on the whole bin and ignores the selection. An empty list ends it without a question,
// since there is nothing to confirm.
void TDocumentBinFrm::emptyClick() {
    if (m_list->topLevelItemCount() == 0)
        return;
    if (ui::dlg::message(this,
                         QStringLiteral("Удалить навсегда все документы корзины (%1)? Вернуть их будет нельзя.")
                             .arg(m_list->topLevelItemCount()),
                         QStringLiteral("Корзина"), QMessageBox::Warning,
                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    documents::emptyBin(requireDataModule(m_dm).Con(), m_case);
    reload();
}

// Lists the earlier versions of one document and lets one of them be made current again. The rows
// are picked one at a time, unlike those of the bin.
TDocumentVersionsFrm::TDocumentVersionsFrm(QWidget *parent) : ui::ModalDialog(parent) {
    setObjectName(QStringLiteral("TDocumentVersionsFrm"));
    setWindowTitle(QStringLiteral("Версии документа"));
    setAccessibleName(windowTitle());
    auto *layout = new QVBoxLayout(this);
    m_list = dialogList(
        this, "versionList", QStringLiteral("Прежние версии"),
        {QStringLiteral("Сохранена"), QStringLiteral("Кем"), QStringLiteral("Размер"), QStringLiteral("Заменена")});
    layout->addWidget(m_list, 1);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *restore = buttons->addButton(QStringLiteral("Сделать текущей"), QDialogButtonBox::ActionRole);
    restore->setObjectName(QStringLiteral("versionRestore"));
    QPushButton *close = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("versionClose"));
    connect(restore, &QPushButton::clicked, this, [this] { guarded(this, [this] { restoreClick(); }); });
    connect(close, &QPushButton::clicked, this, [this] { reject(); });
    layout->addWidget(buttons);
    resize(560, 300);
}

// Takes the document's GUID; the rows carry the GUIDs of the versions, and the two must not be
// mixed up.
void TDocumentVersionsFrm::attach(TDM *dm, const QString &documentGuid) {
    m_dm = dm;
    m_document = documentGuid;
}

// Puts the document's name into the title once the data module is known; without a connection the
// general title from the constructor stays.
void TDocumentVersionsFrm::prepare() {
    if (m_dm && m_dm->isConnected())
        setWindowTitle(
            QStringLiteral("Версии документа «%1»").arg(documents::documentInfo(m_dm->Con(), m_document).fileName));
    reload();
}

void TDocumentVersionsFrm::reload() {
    m_list->clear();
    if (!m_dm || !m_dm->isConnected())
        return;
    for (const documents::DocumentVersion &v : documents::listVersions(m_dm->Con(), m_document)) {
        auto *item = new QTreeWidgetItem(m_list);
        item->setText(0, v.addedAt.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
        item->setText(1, v.addedBy);
        item->setText(2, sizeText(v.size));
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(
            3, QStringLiteral("%1, %2").arg(v.replacedAt.toString(QStringLiteral("dd.MM.yyyy HH:mm")), v.replacedBy));
        item->setData(0, kGuidRole, v.guid);
    }
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
    fitColumns(m_list);
}

// Passes just the version's GUID on, without the document's. The dialog stays open with the list
// read again, and the panel reloads its own list after the dialog closes.
void TDocumentVersionsFrm::restoreClick() {
    const QString version = chosenOf(m_list);
    if (version.isEmpty())
        throw Error(QStringLiteral("Выберите версию"));
    documents::restoreVersion(requireDataModule(m_dm).Con(), version);
    reload();
}

} // namespace vd
