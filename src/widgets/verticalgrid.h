#pragma once

#include "data/dataset.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QScrollArea;

namespace vd::ui {

enum class EditorKind { Text, Memo, Number, Date, Time, DropDown, ButtonEdit, Lookup };

// One editor row of a VerticalGrid: a caption and an editor bound to a
// field of the dataset's current row.
struct VGridRow {
    QString name;    // objectName of the row, e.g. cxDBVerticalGrid1DatePayment
    QString caption; // the row's caption (also the editor's accessible name)
    QString field;
    EditorKind kind = EditorKind::Text;
    QString category;  // name of the category row it belongs to; empty = none
    QStringList items; // DropDown: the list entries (other typed text is accepted)
    int height = 0;    // fixed editor height; 0 = fitted to the content
};

// A row named `name` with `caption` over `field`, edited as `kind`.
inline VGridRow gridRow(const QString &name, const QString &caption, const QString &field, EditorKind kind) {
    VGridRow r;
    r.name = name;
    r.caption = caption;
    r.field = field;
    r.kind = kind;
    return r;
}

// Rows of caption + editor bound to the fields of a dataset's current row,
// optionally grouped under collapsible category rows. Editing a value puts
// the dataset into edit as a data-bound editor does; leaving the editor (or
// commitEditor) writes the value into the row. Values that are not numbers,
// dates or times where those are asked for are refused with a message and
// nothing is written. Posting and cancelling are the caller's business.
class VerticalGrid : public QWidget {
    Q_OBJECT
public:
    explicit VerticalGrid(QWidget *parent = nullptr);
    ~VerticalGrid() override;

    void setDataset(Dataset *dataset);
    Dataset *dataset() const { return m_ds; }
    void setCaptionWidth(int width);
    int captionWidth() const { return m_captionWidth; }
    void setVerticalScrollBarPolicy(Qt::ScrollBarPolicy policy);

    void addCategory(const QString &name, const QString &caption);
    void addRow(const VGridRow &row);
    void setItems(const QString &rowName, const QStringList &items);
    // A lookup row lists the rows of another dataset by displayField under
    // a column headed headerCaption; typing narrows the list, only a listed
    // row can be chosen, and choosing stores its keyField into the field.
    void setLookup(const QString &rowName, Dataset *list, const QString &keyField, const QString &displayField,
                   const QString &headerCaption);
    void setCategoryExpanded(const QString &name, bool expanded);
    bool isCategoryExpanded(const QString &name) const;

    // Writes the values being typed into the dataset; false when a value
    // was refused.
    bool commitEditor();
    // Re-reads every editor from the dataset's current row.
    void refresh();

    QWidget *editorFor(const QString &rowName) const;
    QWidget *captionFor(const QString &rowName) const;
    // Each row's field with its caption, in the order of the rows.
    QList<QPair<QString, QString>> fieldCaptions() const;
    QStringList rowNames() const;

signals:
    void buttonClicked(const QString &rowName);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Row;
    struct Category;
    Row *row(const QString &name) const;
    Row *rowOfEditor(QObject *o) const;
    void load(Row &r);
    void markDirty(Row &r);
    bool commit(Row &r);
    void fillLookup(Row &r);
    QLabel *makeCaption(const VGridRow &def);
    QWidget *makeEditor(Row &r);
    void connectLine(Row &r, QLineEdit *line);
    QWidget *makeMemoEditor(Row &r);
    QWidget *makeDateEditor(Row &r);
    QWidget *makeButtonEditor(Row &r);
    QComboBox *makeCombo(Row &r);
    QWidget *makeDropDownEditor(Row &r);
    QWidget *makeLookupEditor(Row &r);
    QWidget *makeTextEditor(Row &r);
    QWidget *makeNumberEditor(Row &r);
    QWidget *makeTimeEditor(Row &r);
    void applyCategoryVisibility();

    QPointer<Dataset> m_ds;
    QList<QMetaObject::Connection> m_dsConnections;
    std::vector<std::unique_ptr<Row>> m_rows;
    std::vector<std::unique_ptr<Category>> m_categories;
    QScrollArea *m_scroll;
    QWidget *m_body;
    QGridLayout *m_layout;
    int m_captionWidth = 150;
    int m_nextLine = 0;
    bool m_loading = false;
};

} // namespace vd::ui
