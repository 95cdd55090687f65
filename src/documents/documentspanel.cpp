#include "documentspanel.h"

#include "data/datamodule.h"
#include "data/documentstore.h"
#include "documents/core/casevalues.h"
#include "documents/core/documentfiles.h"
#include "documents/core/officefile.h"
#include "documents/core/pdfconvert.h"
#include "platform/atomicfile.h"
#include "platform/desktop.h"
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
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMimeData>
#include <QPdfDocument>
#include <QPdfView>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vd {

namespace {

constexpr int kGuidRole = Qt::UserRole;
constexpr int kNameRole = Qt::UserRole + 1;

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

bool isOffice(const QString &name) {
    const QString s = QFileInfo(name).suffix().toLower();
    return s == QLatin1String("docx") || s == QLatin1String("odt");
}

// The window's steps for the documents' work: the share of the bytes done,
// under `label` (empty: the window's title).
documents::Progress stepsOf(ui::WorkProgress &progress, const QString &label = {}) {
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
    auto add = [this](const char *name, const QString &caption, void (DocumentsPanel::*handler)()) {
        QAction *a = m_toolbar->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(caption);
        a->setStatusTip(caption);
        connect(a, &QAction::triggered, this,
                [this, handler] { guarded(this, [this, handler] { (this->*handler)(); }); });
        return a;
    };
    add("documentAdd", QStringLiteral("Добавить файлы…"), &DocumentsPanel::addFilesClick);
    add("documentOpen", QStringLiteral("Открыть"), &DocumentsPanel::openClick);
    add("documentSaveAs", QStringLiteral("Сохранить как…"), &DocumentsPanel::saveAsClick);
    add("documentSavePdf", QStringLiteral("Сохранить как PDF…"), &DocumentsPanel::savePdfClick);
    add("documentRename", QStringLiteral("Переименовать"), &DocumentsPanel::renameClick);
    add("documentDelete", QStringLiteral("Удалить"), &DocumentsPanel::deleteClick);
    m_toolbar->addSeparator();
    add("documentFromTemplate", QStringLiteral("Создать документ по шаблону…"), &DocumentsPanel::fromTemplateClick);
    layout->addWidget(m_toolbar);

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
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { guarded(this, [this] { openClick(); }); });
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this] { guarded(this, [this] { showPreview(); }); });
    connect(m_list, &QTreeWidget::itemChanged, this, &DocumentsPanel::nameEdited);

    auto *previewBox = new QWidget(m_splitter);
    previewBox->setObjectName(QStringLiteral("documentPreviewBox"));
    auto *previewLayout = new QVBoxLayout(previewBox);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    m_previewLabel = new QLabel(QStringLiteral("Просмотр PDF"), previewBox);
    m_previewLabel->setObjectName(QStringLiteral("documentPreviewLabel"));
    previewLayout->addWidget(m_previewLabel);
    m_pdf = new QPdfDocument(this);
    m_preview = new QPdfView(previewBox);
    m_preview->setObjectName(QStringLiteral("documentPreview"));
    m_preview->setAccessibleName(QStringLiteral("Просмотр PDF"));
    m_preview->setPageMode(QPdfView::PageMode::MultiPage);
    m_preview->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_preview->setDocument(m_pdf);
    previewLayout->addWidget(m_preview, 1);
    previewBox->hide();
    m_splitter->addWidget(m_list);
    m_splitter->addWidget(previewBox);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 1);
    layout->addWidget(m_splitter, 1);
}

DocumentsPanel::~DocumentsPanel() {
    m_pdf->close();
}

QAction *DocumentsPanel::action(const QString &objectName) const {
    for (QAction *a : m_toolbar->actions())
        if (a->objectName() == objectName)
            return a;
    return nullptr;
}

void DocumentsPanel::applyRights() {
    // A role that may not write cases (a Бухгалтер) reads and saves copies;
    // the commands that would change the documents are off.
    m_writable = ui::allows(m_dm ? m_dm->person() : nullptr, people::Right::WriteCases);
    for (const char *name : {"documentAdd", "documentRename", "documentDelete", "documentFromTemplate"})
        if (QAction *a = action(QString::fromLatin1(name)))
            a->setEnabled(m_writable);
    m_list->setEditTriggers(m_writable ? QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked
                                       : QAbstractItemView::NoEditTriggers);
    setAcceptDrops(m_writable);
}

void DocumentsPanel::attach(TDM *dm, bool followCases) {
    m_dm = dm;
    applyRights();
    if (!dm)
        return;
    connect(dm, &TDM::personChanged, this, [this] { applyRights(); });
    connect(dm, &TDM::tableChangedElsewhere, this, [this](const QString &table) {
        if (table.isEmpty() || table == QLatin1String(documents::kDocumentTable))
            guarded(this, [this] { reload(); });
    });
    if (followCases && dm->qJob_ex) {
        Dataset *cases = dm->qJob_ex;
        auto follow = [this, cases] {
            const QString guid = cases->isActive() && !cases->isEmpty() && cases->currentRow() >= 0
                                     ? cases->text(QStringLiteral("GUID"))
                                     : QString();
            if (guid != m_case)
                guarded(this, [this, guid] { setCaseGuid(guid); });
        };
        connect(cases, &Dataset::currentChanged, this, follow);
        connect(cases, &Dataset::resetDone, this, follow);
        follow();
    }
}

TDM &DocumentsPanel::dm() const {
    return requireDataModule(m_dm);
}

void DocumentsPanel::setCaseGuid(const QString &guid) {
    m_case = guid;
    reload();
}

QString DocumentsPanel::currentGuid() const {
    const QTreeWidgetItem *item = m_list->currentItem();
    return item ? item->data(0, kGuidRole).toString() : QString();
}

void DocumentsPanel::reload() {
    const QString current = currentGuid();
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
    for (int c = 1; c < m_list->columnCount(); ++c)
        m_list->resizeColumnToContents(c);
    showPreview();
}

void DocumentsPanel::addFiles(const QStringList &paths) {
    if (m_case.isEmpty())
        throw Error(QStringLiteral("Выберите дело, к которому добавить документы"));
    Database &db = dm().Con();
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

QString DocumentsPanel::writeTemporaryCopy(const QString &guid) {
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
    const QString path = QDir(folder).filePath(documents::safeFileName(info.fileName));
    DocumentProgress progress(this, QStringLiteral("Чтение «%1»").arg(info.fileName));
    documents::saveDocument(dm().Con(), guid, path, stepsOf(progress));
    return path;
}

void DocumentsPanel::openClick() {
    const QString guid = currentGuid();
    if (guid.isEmpty())
        throw Error(QStringLiteral("Выберите документ"));
    m_lastOpened = writeTemporaryCopy(guid);
    desktop::open(QUrl::fromLocalFile(m_lastOpened));
}

void DocumentsPanel::saveAsClick() {
    const QString guid = currentGuid();
    if (guid.isEmpty())
        throw Error(QStringLiteral("Выберите документ"));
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
    const QString copy = writeTemporaryCopy(guid);
    // LibreOffice takes a few seconds to start: past a second the progress
    // window shows, and its "Отмена" stops the conversion.
    DocumentProgress progress(this, QStringLiteral("Преобразование «%1» в PDF").arg(info.fileName));
    platform::writeFileAtomically(
        path, documents::convertToPdf(copy, 120000, [&progress](qint64, qint64) { return progress.step({}, -1); }));
}

void DocumentsPanel::renameClick() {
    QTreeWidgetItem *item = m_list->currentItem();
    if (!item)
        throw Error(QStringLiteral("Выберите документ"));
    m_list->editItem(item, 0);
}

void DocumentsPanel::nameEdited(QTreeWidgetItem *item, int column) {
    if (m_filling || column != 0)
        return;
    const QString guid = item->data(0, kGuidRole).toString();
    const QString before = item->data(0, kNameRole).toString();
    if (item->text(0) == before)
        return;
    const bool ok = guarded(this, [&] { documents::renameDocument(dm().Con(), guid, item->text(0)); });
    if (!ok) {
        m_filling = true;
        item->setText(0, before);
        m_filling = false;
        return;
    }
    reload();
}

void DocumentsPanel::deleteClick() {
    const QList<QTreeWidgetItem *> items = m_list->selectedItems();
    if (items.isEmpty())
        throw Error(QStringLiteral("Выберите документ"));
    const QString question = items.size() == 1 ? QStringLiteral("Удалить документ «%1»?").arg(items.first()->text(0))
                                               : QStringLiteral("Удалить выбранные документы (%1)?").arg(items.size());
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
    const documents::FillResult filled =
        documents::fillTemplate(bytes, documents::caseValues(db, m_case, QDate::currentDate()));
    const QString name = documents::safeFileName(
        QStringLiteral("%1 — %2.%3")
            .arg(picker.chosenName(), documents::caseFileStem(db, m_case), documents::suffixOf(filled.format)));
    documents::NewDocument doc{m_case, name, documents::officeText(filled.file)};
    QBuffer in;
    in.setData(filled.file);
    in.open(QIODevice::ReadOnly);
    const QString guid = documents::addDocument(db, doc, in, filled.file.size());
    reload();
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (m_list->topLevelItem(i)->data(0, kGuidRole).toString() == guid)
            m_list->setCurrentItem(m_list->topLevelItem(i));
    if (!filled.unknown.isEmpty())
        ui::dlg::message(this,
                         QStringLiteral("Документ создан, но эти поля шаблона не заполнены (их нет среди полей "
                                        "дела): %1")
                             .arg(filled.unknown.join(QStringLiteral(", "))),
                         QStringLiteral("Документы"), QMessageBox::Warning);
    m_lastOpened = writeTemporaryCopy(guid);
    desktop::open(QUrl::fromLocalFile(m_lastOpened));
}

void DocumentsPanel::showPreview() {
    QWidget *box = m_preview->parentWidget();
    const QTreeWidgetItem *item = m_list->currentItem();
    const bool pdf = item && QFileInfo(item->text(0)).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
    m_pdf->close();
    if (!pdf || !m_dm) {
        box->hide();
        return;
    }
    const QString path = writeTemporaryCopy(item->data(0, kGuidRole).toString());
    if (m_pdf->load(path) != QPdfDocument::Error::None) {
        m_previewLabel->setText(QStringLiteral("PDF не открывается: файл повреждён или защищён паролем"));
        m_preview->hide();
    } else {
        m_previewLabel->setText(QStringLiteral("%1 — страниц: %2").arg(item->text(0)).arg(m_pdf->pageCount()));
        m_preview->show();
    }
    box->show();
}

void DocumentsPanel::dragEnterEvent(QDragEnterEvent *event) {
    const QMimeData *mime = event->mimeData();
    if (mime && mime->hasUrls() && !m_case.isEmpty() && m_writable) {
        for (const QUrl &url : mime->urls())
            if (!url.isLocalFile())
                return;
        event->acceptProposedAction();
    }
}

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
    layout->addWidget(buttons);
    connect(create, &QPushButton::clicked, this, [this] {
        if (m_list->currentItem())
            done(QDialog::Accepted);
    });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { done(QDialog::Accepted); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(add, &QPushButton::clicked, this, [this] { guarded(this, [this] { addTemplateClick(); }); });
    resize(460, 320);
}

QString TTemplateFrm::chosenGuid() const {
    return m_list->currentItem() ? m_list->currentItem()->data(kGuidRole).toString() : QString();
}

QString TTemplateFrm::chosenName() const {
    return m_list->currentItem() ? m_list->currentItem()->text() : QString();
}

void TTemplateFrm::prepare() {
    reload();
}

void TTemplateFrm::reload(const QString &current) {
    m_list->clear();
    if (!m_dm || !m_dm->isConnected())
        return;
    for (const documents::TemplateInfo &t : documents::listTemplates(m_dm->Con())) {
        auto *item = new QListWidgetItem(t.name, m_list);
        item->setData(kGuidRole, t.guid);
        item->setToolTip(t.fileName);
        if (t.guid == current || (current.isEmpty() && m_list->count() == 1))
            m_list->setCurrentItem(item);
    }
}

void TTemplateFrm::addTemplateClick() {
    const QString path = ui::dlg::openFile(this, QStringLiteral("Добавить шаблон"),
                                           QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                           QStringLiteral("Документы (*.docx *.odt)"));
    if (path.isEmpty())
        return;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не удалось прочитать %1: %2").arg(path, f.errorString()));
    const QByteArray bytes = f.readAll();
    documents::officeFormat(bytes); // a damaged file is refused now, not when it is used
    const QString guid = documents::addTemplate(requireDataModule(m_dm).Con(), QFileInfo(path).completeBaseName(),
                                                QFileInfo(path).fileName(), bytes);
    reload(guid);
}

} // namespace vd
