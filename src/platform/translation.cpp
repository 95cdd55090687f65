/*
 * Puts the toolkit's own texts into Russian through up to three translators held in one static
 * Installed. loadTranslation() drives it: it drops the file and toolkit translators of an earlier
 * call, installs the gap texts once, then the qtbase translation, then an LngTranslator filled
 * from Russian.lng. Qt asks the translator installed last first and goes on to the next on a null
 * string, so the file overrides the toolkit. loadLng() turns the file's named entries into a map
 * keyed by context and source text by way of names(), and translate() is a lookup in that map.
 */
#include "translation.h"

#include <QHash>

#include "data/error.h"
#include "listfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>

namespace vd::platform {
namespace {

// The control character U+001F keeps the two parts apart: without it the pairs "ab", "c" and "a",
// "bc" would share one key.
QString mapKey(const char *context, const char *source) {
    return QString::fromUtf8(context) + QChar(0x1f) + QString::fromUtf8(source);
}

QString brokenLine(int line, const QString &what) {
    return QStringLiteral("строка %1: %2").arg(line).arg(what);
}

// "\n", "\t" and "\\" in a value stand for a line break, a tab and a backslash.
QString unescape(const QString &value) {
    if (!value.contains(QLatin1Char('\\')))
        return value;
    QString out;
    out.reserve(value.size());
    // One pass from the left, so an escaped backslash is used up together with its partner: two
    // backslashes followed by n give a backslash and an n, where replacing each escape in turn
    // could make a line break of them.
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value.at(i + 1);
            if (next == QLatin1Char('n') || next == QLatin1Char('t') || next == QLatin1Char('\\')) {
                out += next == QLatin1Char('n') ? QChar(u'\n') : next == QLatin1Char('t') ? QChar(u'\t') : next;
                ++i;
                continue;
            }
        }
        // A backslash before any other character, or at the very end of the value, is kept as it
        // stands.
        out += c;
    }
    return out;
}

// Texts of the toolkit its shipped Russian translation lacks (the file
// dialog's kinds of entries, asked under a context newer than the
// translation): asked after it.
class ToolkitGaps : public QTranslator {
public:
    // The base class would report itself empty, having loaded no file, and installTranslator()
    // sends no language-change event for an empty translator.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *, int) const override {
        static const QHash<QByteArray, QString> texts{
            {"QAbstractFileIconProvider|Folder", QStringLiteral("Папка")},
            {"QAbstractFileIconProvider|File", QStringLiteral("Файл")},
            {"QAbstractFileIconProvider|%1 File", QStringLiteral("Файл %1")},
            {"QAbstractFileIconProvider|Drive", QStringLiteral("Диск")},
            {"QAbstractFileIconProvider|Alias", QStringLiteral("Ссылка")},
            {"QAbstractFileIconProvider|Shortcut", QStringLiteral("Ярлык")},
            {"QAbstractFileIconProvider|Unknown", QStringLiteral("Неизвестно")},
        };
        if (!context || !sourceText)
            return QString();
        // A text not listed gives a null string, which tells Qt that this translator has none.
        return texts.value(QByteArray(context) + '|' + sourceText);
    }
};

// Owns the translators while the application refers to them, so each must be taken out of the
// application before it is freed here.
struct Installed {
    std::unique_ptr<QTranslator> gaps;
    std::unique_ptr<QTranslator> qt;
    std::unique_ptr<LngTranslator> lng;
};

Installed &installed() {
    static Installed i;
    return i;
}

} // namespace

LngTranslator::LngTranslator(QObject *parent) : QTranslator(parent) {}

// Ties each name used in the file to the toolkit texts it translates. One name may serve several:
// ButtonOK fills "OK" in three contexts, and PreviewPageSetup covers two spellings of one text. A
// source text must match the toolkit's spelling exactly, with its "&" and dots, because
// translate() looks it up literally.
const std::vector<std::pair<QString, std::vector<LngTranslator::Target>>> &LngTranslator::names() {
    static const std::vector<std::pair<QString, std::vector<Target>>> table = {
        // Buttons of message boxes and dialog button boxes.
        {QStringLiteral("ButtonOK"), {{"QPlatformTheme", "OK"}, {"QDialogButtonBox", "OK"}, {"QPrintDialog", "OK"}}},
        {QStringLiteral("ButtonCancel"), {{"QPlatformTheme", "Cancel"}}},
        {QStringLiteral("ButtonYes"), {{"QPlatformTheme", "&Yes"}}},
        {QStringLiteral("ButtonNo"), {{"QPlatformTheme", "&No"}}},
        {QStringLiteral("ButtonYesToAll"), {{"QPlatformTheme", "Yes to &All"}}},
        {QStringLiteral("ButtonNoToAll"), {{"QPlatformTheme", "N&o to All"}}},
        {QStringLiteral("ButtonOpen"), {{"QPlatformTheme", "Open"}}},
        {QStringLiteral("ButtonSave"), {{"QPlatformTheme", "Save"}}},
        {QStringLiteral("ButtonSaveAll"), {{"QPlatformTheme", "Save All"}}},
        {QStringLiteral("ButtonClose"), {{"QPlatformTheme", "Close"}}},
        {QStringLiteral("ButtonApply"), {{"QPlatformTheme", "Apply"}}},
        {QStringLiteral("ButtonReset"), {{"QPlatformTheme", "Reset"}}},
        {QStringLiteral("ButtonRestoreDefaults"), {{"QPlatformTheme", "Restore Defaults"}}},
        {QStringLiteral("ButtonHelp"), {{"QPlatformTheme", "Help"}}},
        {QStringLiteral("ButtonAbort"), {{"QPlatformTheme", "Abort"}}},
        {QStringLiteral("ButtonRetry"), {{"QPlatformTheme", "Retry"}}},
        {QStringLiteral("ButtonIgnore"), {{"QPlatformTheme", "Ignore"}}},
        {QStringLiteral("ButtonDiscard"), {{"QPlatformTheme", "Discard"}}},
        {QStringLiteral("MessageShowDetails"), {{"QMessageBox", "Show Details..."}}},
        {QStringLiteral("MessageHideDetails"), {{"QMessageBox", "Hide Details..."}}},
        // Context menu of edit boxes and memos.
        {QStringLiteral("EditUndo"), {{"QLineEdit", "&Undo"}, {"QWidgetTextControl", "&Undo"}}},
        {QStringLiteral("EditRedo"), {{"QLineEdit", "&Redo"}, {"QWidgetTextControl", "&Redo"}}},
        {QStringLiteral("EditCut"), {{"QLineEdit", "Cu&t"}, {"QWidgetTextControl", "Cu&t"}}},
        {QStringLiteral("EditCopy"), {{"QLineEdit", "&Copy"}, {"QWidgetTextControl", "&Copy"}}},
        {QStringLiteral("EditPaste"), {{"QLineEdit", "&Paste"}, {"QWidgetTextControl", "&Paste"}}},
        {QStringLiteral("EditDelete"), {{"QLineEdit", "Delete"}, {"QWidgetTextControl", "Delete"}}},
        {QStringLiteral("EditSelectAll"), {{"QLineEdit", "Select All"}, {"QWidgetTextControl", "Select All"}}},
        {QStringLiteral("EditCopyLink"), {{"QWidgetTextControl", "Copy &Link Location"}}},
        {QStringLiteral("SpinSelectAll"), {{"QAbstractSpinBox", "&Select All"}}},
        {QStringLiteral("SpinStepUp"), {{"QAbstractSpinBox", "&Step up"}}},
        {QStringLiteral("SpinStepDown"), {{"QAbstractSpinBox", "Step &down"}}},
        // Print preview.
        {QStringLiteral("PreviewCaption"), {{"QPrintPreviewDialog", "Print Preview"}}},
        {QStringLiteral("PreviewNextPage"), {{"QPrintPreviewDialog", "Next page"}}},
        {QStringLiteral("PreviewPreviousPage"), {{"QPrintPreviewDialog", "Previous page"}}},
        {QStringLiteral("PreviewFirstPage"), {{"QPrintPreviewDialog", "First page"}}},
        {QStringLiteral("PreviewLastPage"), {{"QPrintPreviewDialog", "Last page"}}},
        {QStringLiteral("PreviewFitWidth"), {{"QPrintPreviewDialog", "Fit width"}}},
        {QStringLiteral("PreviewFitPage"), {{"QPrintPreviewDialog", "Fit page"}}},
        {QStringLiteral("PreviewZoomIn"), {{"QPrintPreviewDialog", "Zoom in"}}},
        {QStringLiteral("PreviewZoomOut"), {{"QPrintPreviewDialog", "Zoom out"}}},
        {QStringLiteral("PreviewPortrait"), {{"QPrintPreviewDialog", "Portrait"}}},
        {QStringLiteral("PreviewLandscape"), {{"QPrintPreviewDialog", "Landscape"}}},
        {QStringLiteral("PreviewSinglePage"), {{"QPrintPreviewDialog", "Show single page"}}},
        {QStringLiteral("PreviewFacingPages"), {{"QPrintPreviewDialog", "Show facing pages"}}},
        {QStringLiteral("PreviewAllPages"), {{"QPrintPreviewDialog", "Show overview of all pages"}}},
        {QStringLiteral("PreviewPrint"), {{"QPrintPreviewDialog", "Print"}}},
        {QStringLiteral("PreviewPageSetup"),
         {{"QPrintPreviewDialog", "Page setup"}, {"QPrintPreviewDialog", "Page Setup"}}},
        {QStringLiteral("PreviewExportPdf"), {{"QPrintPreviewDialog", "Export to PDF"}}},
        {QStringLiteral("PrintCaption"), {{"QPrintDialog", "Print"}}},
        {QStringLiteral("PrintButton"), {{"QPrintDialog", "&Print"}}},
        {QStringLiteral("PrintAllPages"), {{"QPrintDialog", "All Pages"}}},
        // Open-file dialog.
        {QStringLiteral("FileDialogCaption"), {{"QFileDialog", "Open"}}},
        {QStringLiteral("FileDialogOpen"), {{"QFileDialog", "&Open"}}},
        {QStringLiteral("FileDialogLookIn"), {{"QFileDialog", "Look in:"}}},
        {QStringLiteral("FileDialogFileName"), {{"QFileDialog", "File &name:"}}},
        {QStringLiteral("FileDialogFilesOfType"), {{"QFileDialog", "Files of type:"}}},
        {QStringLiteral("FileDialogBack"), {{"QFileDialog", "Back"}}},
        {QStringLiteral("FileDialogForward"), {{"QFileDialog", "Forward"}}},
        {QStringLiteral("FileDialogParent"), {{"QFileDialog", "Parent Directory"}}},
        {QStringLiteral("FileDialogNewFolder"), {{"QFileDialog", "Create New Folder"}, {"QFileDialog", "New Folder"}}},
        {QStringLiteral("FileDialogListView"), {{"QFileDialog", "List View"}}},
        {QStringLiteral("FileDialogDetailView"), {{"QFileDialog", "Detail View"}}},
        {QStringLiteral("FileDialogAllFiles"), {{"QFileDialog", "All Files (*)"}, {"QFileDialog", "All files (*)"}}},
        {QStringLiteral("FileDialogShowHidden"), {{"QFileDialog", "Show &hidden files"}}},
        {QStringLiteral("FileDialogRename"), {{"QFileDialog", "&Rename"}}},
        {QStringLiteral("FileDialogDelete"), {{"QFileDialog", "&Delete"}}},
        {QStringLiteral("FileDialogMyComputer"),
         {{"QFileDialog", "My Computer"}, {"QFileSystemModel", "My Computer"}, {"QFileSystemModel", "Computer"}}},
        {QStringLiteral("FileDialogFileNotFound"),
         {{"QFileDialog", "%1\nFile not found.\nPlease verify the correct file name was given."}}},
        {QStringLiteral("FileColumnName"), {{"QFileSystemModel", "Name"}}},
        {QStringLiteral("FileColumnSize"), {{"QFileSystemModel", "Size"}}},
        {QStringLiteral("FileColumnType"), {{"QFileSystemModel", "Type"}, {"QFileSystemModel", "Kind"}}},
        {QStringLiteral("FileColumnDateModified"), {{"QFileSystemModel", "Date Modified"}}},
    };
    return table;
}

// Parses into local variables and moves them into the members at the end, so an Error thrown on
// the way leaves the entries of an earlier load as they were.
void LngTranslator::loadLng(const QString &path) {
    const QStringList lines = splitLines(decodeText(
        [&] {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                throw Error(QStringLiteral("Не удалось открыть файл перевода %1: %2")
                                .arg(QDir::toNativeSeparators(path), f.errorString()));
            return f.readAll();
        }(),
        path));

    // Section name -> entries, in file order of the language sections. A
    // line that does not parse is skipped and noted; the entries under a
    // broken section name belong to no known section and are dropped with it.
    QHash<QString, QHash<QString, QString>> sections;
    QStringList languageOrder;
    QStringList skipped;
    QString section;
    bool inSection = false;
    bool underBrokenSection = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        const int lineNo = i + 1;
        // A ";" or "#" makes a comment only at the start of a line; further on it is part of the
        // text.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // The length check refuses "[]", a section without a name.
            if (!line.endsWith(QLatin1Char(']')) || line.size() < 3) {
                skipped << brokenLine(lineNo, QStringLiteral("неверное имя раздела"));
                inSection = false;
                // Keeps the entries that follow from being noted one by one as lines outside a
                // section: the broken heading is noted once for all of them.
                underBrokenSection = true;
                continue;
            }
            section = line.mid(1, line.size() - 2).trimmed();
            inSection = true;
            underBrokenSection = false;
            // A heading that reads as an unsigned number is a language section. The order of first
            // appearance is kept in a list of its own, because a QHash has none and the fallback
            // below needs the first.
            bool numeric = false;
            section.toUInt(&numeric);
            if (numeric && !languageOrder.contains(section))
                languageOrder << section;
            // A repeated heading reopens the section already there, so the entries of both parts
            // add up.
            sections[section];
            continue;
        }
        if (underBrokenSection)
            continue;
        // The first "=" divides the line, so a translation may contain others: A=b=c gives the
        // name A and the text b=c. A position of 0 means an empty name, refused like a line with
        // no "=" at all.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            skipped << brokenLine(lineNo, QStringLiteral("ожидается строка вида Имя=\"перевод\""));
            continue;
        }
        if (!inSection) {
            skipped << brokenLine(lineNo, QStringLiteral("строка вне раздела"));
            continue;
        }
        const QString name = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        // Quotes are optional, but an opening one needs its closing one. Inside them a doubled
        // quote stands for a single one: "a ""b"" c" gives a "b" c.
        if (value.startsWith(QLatin1Char('"'))) {
            // The length check catches a lone quote, which both starts and ends the value.
            if (value.size() < 2 || !value.endsWith(QLatin1Char('"'))) {
                skipped << brokenLine(lineNo, QStringLiteral("нет закрывающей кавычки"));
                continue;
            }
            value = value.mid(1, value.size() - 2);
            value.replace(QStringLiteral("\"\""), QStringLiteral("\""));
        }
        // Escapes are resolved in unquoted values as well.
        value = unescape(value);
        // insert() replaces, so of two entries with the same name in a section the later one wins.
        sections[section].insert(name, value);
    }

    // Sections [1033] and [1049] give 1049 in whatever order they stand; [1033] followed by [1031]
    // gives 1033.
    QString language;
    if (languageOrder.contains(QStringLiteral("1049")))
        language = QStringLiteral("1049");
    else if (!languageOrder.isEmpty())
        language = languageOrder.first();

    QHash<QString, QString> chosen = sections.value(language);
    const QHash<QString, QString> custom = sections.value(QStringLiteral("Custom Resource Strings"));
    for (auto it = custom.cbegin(); it != custom.cend(); ++it)
        chosen.insert(it.key(), it.value());

    QHash<QString, QString> map;
    // Walks the known names, not those of the file, so an unknown name stays in entries() but
    // translates nothing and is not noted as skipped. One entry may fill several keys: EditCopy
    // sets "&Copy" both for QLineEdit and for QWidgetTextControl.
    for (const auto &[name, targets] : names()) {
        const auto it = chosen.constFind(name);
        if (it == chosen.cend())
            continue;
        for (const Target &t : targets)
            map.insert(mapKey(t.first, t.second), it.value());
    }
    m_entries = std::move(chosen);
    m_map = std::move(map);
    m_skipped = std::move(skipped);
}

// The disambiguation and the plural number are ignored. A miss gives a null string, and Qt goes on
// to the translator installed before this one.
QString LngTranslator::translate(const char *context, const char *sourceText, const char *, int) const {
    if (!context || !sourceText)
        return QString();
    return m_map.value(mapKey(context, sourceText));
}

void loadTranslation(const QString &folder) {
    Installed &inst = installed();
    // Old translators go before any step that can throw, so a failed load does not leave the texts
    // of an earlier file in force.
    if (inst.lng) {
        QCoreApplication::removeTranslator(inst.lng.get());
        inst.lng.reset();
    }
    if (inst.qt) {
        QCoreApplication::removeTranslator(inst.qt.get());
        inst.qt.reset();
    }

    // Installed on the first call and kept from then on. The translators below are installed later
    // and so are asked before it.
    if (!inst.gaps) {
        inst.gaps = std::make_unique<ToolkitGaps>();
        QCoreApplication::installTranslator(inst.gaps.get());
    }
    auto qt = std::make_unique<QTranslator>();
    // load() tries names built from the locale, such as qtbase_ru_RU.qm and qtbase_ru.qm. When it
    // finds none, the local translator is dropped and inst.qt stays null.
    if (qt->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt.get());
        inst.qt = std::move(qt);
    }

    // An empty folder leaves the bare file name, which is then looked up in the current directory.
    QString dir = folder;
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    const QString path = dir + QStringLiteral("Russian.lng");
    if (!QFileInfo::exists(path))
        return;
    auto lng = std::make_unique<LngTranslator>();
    // lng is still local here, so a throw frees it and installedLngTranslator() goes on returning
    // null.
    lng->loadLng(path);
    // Installed last, so it is asked before the toolkit's own translation.
    QCoreApplication::installTranslator(lng.get());
    inst.lng = std::move(lng);
    // Reported only once inst owns the translator: thrown any earlier, this Error would destroy
    // lng and with it the entries that did parse.
    const QStringList &skipped = inst.lng->skippedLines();
    if (!skipped.isEmpty())
        throw Error(QStringLiteral("В файле перевода %1 пропущены строки, которые не удалось прочитать:\n%2")
                        .arg(QDir::toNativeSeparators(path), skipped.join(QLatin1Char('\n'))));
}

// The pointer holds until the next loadTranslation(), which frees the translator behind it.
LngTranslator *installedLngTranslator() {
    return installed().lng.get();
}

} // namespace vd::platform
