#pragma once

#include "widgets/modaldialog.h"

#include <QHash>
#include <QMap>
#include <QWidget>

#include <memory>

class QAction;
class QFileSystemWatcher;
class QLabel;
class QTableWidget;
class QTimer;
class QListWidget;
class QListWidgetItem;
class QPdfDocument;
class QPdfView;
class QSplitter;
class QTemporaryDir;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace vd {

class TDM;

// "Документы" of a case: the files kept with it in the database, listed by
// name with their size, the date they were added and who added them. Files
// come in from "Добавить файлы…" (several at once) or are dropped from the
// file manager; "Открыть" writes a private copy (mode 0600 in a folder of
// mode 0700) and hands it to the desktop's application, says so when none
// opens it (offering "Сохранить как…") and, when the copy is changed and
// saved there, offers to store it as the document's new version;
// "Сохранить как…", "Сохранить как PDF…" (a .docx or .odt, through
// LibreOffice), "Переименовать" (the kind stays), "Удалить" (into the case's
// recycle bin, asked first), "Версии…", "Корзина…" and "Создать документ по
// шаблону…". A PDF shows its pages beside the list. Work on a large file
// shows a progress window with "Отмена" once it takes over a second.
class DocumentsPanel : public QWidget {
    Q_OBJECT
public:
    explicit DocumentsPanel(QWidget *parent = nullptr);
    ~DocumentsPanel() override;

    // Follows qJob_ex's current case (when `followCases`), and lists again
    // when another workstation changes the documents.
    void attach(TDM *dm, bool followCases = true);
    // Shows the documents of one case (empty: none).
    void setCaseGuid(const QString &guid);
    const QString &caseGuid() const { return m_case; }
    // Reads the list again, keeping the current document.
    void reload();

    // The commands, for the toolbar and tests.
    void addFiles(const QStringList &paths);
    void addFilesClick();
    void openClick();
    void saveAsClick();
    void savePdfClick();
    void renameClick();
    void deleteClick();
    void fromTemplateClick();
    void versionsClick();
    void binClick();
    // Looks at the copies "Открыть" wrote: one changed since it was written
    // (or since last asked) is offered as the document's new version. The
    // file watcher runs it shortly after a change; tests call it.
    void checkOpenedCopies();

    QTreeWidget *list() const { return m_list; }
    QPdfView *preview() const { return m_preview; }
    QPdfDocument *previewDocument() const { return m_pdf; }
    QToolBar *toolbar() const { return m_toolbar; }
    QToolBar *secondToolbar() const { return m_toolbar2; }
    QAction *action(const QString &objectName) const;
    QString currentGuid() const;
    // The private copy the last "Открыть" wrote (for tests).
    const QString &lastOpened() const { return m_lastOpened; }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    TDM &dm() const;
    // The commands that change documents follow the person's right to
    // write cases.
    void applyRights();
    // A private copy of a document in the panel's own temporary folder.
    QString writeTemporaryCopy(const QString &guid);
    // Writes a copy, hands it to the desktop's application and watches it.
    void openCopy(const QString &guid);
    void saveDocumentAs(const QString &guid);
    void selectGuid(const QString &guid);
    void showPreview();
    void nameEdited(QTreeWidgetItem *item, int column);

    TDM *m_dm = nullptr;
    bool m_writable = true;
    QString m_case;
    QToolBar *m_toolbar = nullptr;
    QToolBar *m_toolbar2 = nullptr;
    // The copies handed to an application: path, the document, and the
    // SHA-256 of the content last stored or offered.
    struct OpenedCopy {
        QString guid;
        QByteArray sha256;
    };
    QHash<QString, OpenedCopy> m_opened;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_settle = nullptr;
    bool m_asking = false;
    QSplitter *m_splitter = nullptr;
    QTreeWidget *m_list = nullptr;
    QLabel *m_previewLabel = nullptr;
    QPdfView *m_preview = nullptr;
    QPdfDocument *m_pdf = nullptr;
    std::unique_ptr<QTemporaryDir> m_temp;
    QString m_lastOpened;
    bool m_filling = false;
};

// "Создать документ по шаблону": the templates kept in the database, one to
// choose; "Добавить шаблон…" stores a .docx or .odt file as a new one.
class TTemplateFrm : public ui::ModalDialog {
    Q_OBJECT
public:
    explicit TTemplateFrm(QWidget *parent = nullptr);
    void attach(TDM *dm) { m_dm = dm; }
    QListWidget *list() const { return m_list; }
    // The template chosen when the dialog ended with OK.
    QString chosenGuid() const;
    QString chosenName() const;
    void addTemplateClick();
    // Managing the templates: a new file for the chosen one, its
    // placeholders listed, deleted (asked first); renamed by editing its
    // name in the list (a name taken is refused).
    void replaceTemplateClick();
    void fieldsClick();
    void deleteTemplateClick();

protected:
    void prepare() override;

private:
    void reload(const QString &current = {});
    void nameEdited(QListWidgetItem *item);
    TDM *m_dm = nullptr;
    QListWidget *m_list = nullptr;
    bool m_filling = false;
};

// "Значения полей": before a document is made from a template, the
// template's placeholders with the case's values (the declined forms of
// names and of the court among them), each editable, so a form the rules
// got wrong is corrected; an empty value is pointed out, in the list and
// above it. "Создать" makes the document with the values as shown.
class TFillValuesFrm : public ui::ModalDialog {
    Q_OBJECT
public:
    explicit TFillValuesFrm(QWidget *parent = nullptr);
    // The fields (placeholders of the template) the case's values know.
    void setValues(const QStringList &fields, const QMap<QString, QString> &values);
    // The values as shown (edited ones included) over those given.
    QMap<QString, QString> values() const;
    QStringList emptyFields() const;
    QTableWidget *table() const { return m_table; }
    QLabel *notice() const { return m_notice; }

private:
    void markEmpty();
    QTableWidget *m_table = nullptr;
    QLabel *m_notice = nullptr;
    QMap<QString, QString> m_values;
};

// "Корзина" of a case's documents: the deleted ones with when and by whom,
// "Восстановить" (back into the list), "Удалить навсегда" and "Очистить
// корзину" (both asked first).
class TDocumentBinFrm : public ui::ModalDialog {
    Q_OBJECT
public:
    explicit TDocumentBinFrm(QWidget *parent = nullptr);
    void attach(TDM *dm, const QString &caseGuid);
    QTreeWidget *list() const { return m_list; }
    void restoreClick();
    void purgeClick();
    void emptyClick();

protected:
    void prepare() override;

private:
    void reload();
    TDM *m_dm = nullptr;
    QString m_case;
    QTreeWidget *m_list = nullptr;
};

// "Версии документа": the earlier contents of one document, newest first;
// "Сделать текущей" makes the chosen one the document's content again (the
// current one is kept as a version).
class TDocumentVersionsFrm : public ui::ModalDialog {
    Q_OBJECT
public:
    explicit TDocumentVersionsFrm(QWidget *parent = nullptr);
    void attach(TDM *dm, const QString &documentGuid);
    QTreeWidget *list() const { return m_list; }
    void restoreClick();

protected:
    void prepare() override;

private:
    void reload();
    TDM *m_dm = nullptr;
    QString m_document;
    QTreeWidget *m_list = nullptr;
};

} // namespace vd
