#pragma once

#include "widgets/modaldialog.h"

#include <QWidget>

#include <memory>

class QAction;
class QLabel;
class QListWidget;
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
// mode 0700) and hands it to the desktop's application; "Сохранить как…",
// "Сохранить как PDF…" (a .docx or .odt, through LibreOffice),
// "Переименовать", "Удалить" (asked first) and "Создать документ по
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

    QTreeWidget *list() const { return m_list; }
    QPdfView *preview() const { return m_preview; }
    QPdfDocument *previewDocument() const { return m_pdf; }
    QToolBar *toolbar() const { return m_toolbar; }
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
    void showPreview();
    void nameEdited(QTreeWidgetItem *item, int column);

    TDM *m_dm = nullptr;
    bool m_writable = true;
    QString m_case;
    QToolBar *m_toolbar = nullptr;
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

protected:
    void prepare() override;

private:
    void reload(const QString &current = {});
    TDM *m_dm = nullptr;
    QListWidget *m_list = nullptr;
};

} // namespace vd
