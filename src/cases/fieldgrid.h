#pragma once

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <deque>

class QComboBox;
class QGridLayout;
class QLineEdit;
class QPlainTextEdit;
class QLabel;
class QScrollArea;
class QToolButton;

namespace vd {

class Dataset;

namespace cases {

// A vertical grid of editor rows over one dataset's current row: a caption
// column on the left, the value on the right, category rows that group the
// rows under them and can be collapsed. The cases' editors use it for the
// case and the task. What is typed is written into the row when the editor
// is left (or by commitEditor()); the row goes into edit state first when it
// is browsing. A value the field cannot take (a date that is no date) raises
// the data layer's error.
class FieldGrid : public QWidget {
    Q_OBJECT
  public:
    enum class Kind { Text, Memo, Number, Date, Time, DropDown };
    struct Row {
        QString name; // objectName of the row's editor
        QString caption;
        QString field;
        Kind kind = Kind::Text;
        QString category;  // name of the category row it is under, or empty
        QStringList items; // DropDown: the offered values (typed text is accepted too)
    };

    explicit FieldGrid(QWidget *parent = nullptr);

    void setDataset(Dataset *dataset);
    Dataset *dataset() const { return m_ds; }
    void setCaptionWidth(int width);
    void setScrollBarsVisible(bool on);
    void addCategory(const QString &name, const QString &caption);
    void addRow(const Row &row);

    // Writes every editor whose text differs from the field into the row.
    void commitEditor();
    // Types a value into a row's editor and writes it (as leaving it does).
    void setValue(const QString &rowName, const QString &text);
    QWidget *editorFor(const QString &rowName) const;
    // The text a row's editor shows.
    QString editorText(const QString &rowName) const;
    QStringList rowNames() const;
    QString captionOf(const QString &rowName) const;
    QString categoryOf(const QString &rowName) const;
    bool isCategory(const QString &name) const;
    void setCategoryExpanded(const QString &name, bool expanded);
    bool isCategoryExpanded(const QString &name) const;

    // Reads the fields again into the editors.
    void load();

  private:
    struct Entry {
        Row row;
        bool category = false;
        bool expanded = true;
        QLabel *label = nullptr;
        QToolButton *toggle = nullptr;
        QWidget *editor = nullptr; // the row's editor (with its button)
        QLineEdit *line = nullptr;
        QPlainTextEdit *memo = nullptr;
        QComboBox *combo = nullptr;
    };
    Entry *entry(const QString &name);
    const Entry *entry(const QString &name) const;
    QString textOf(const Entry &e) const;
    void setTextOf(Entry &e, const QString &text);
    void commit(Entry &e);
    void commitGuarded(Entry &e);
    void connectCommit(Entry &e);
    void updateVisibility();
    void fitMemo(Entry &e);

    QPointer<Dataset> m_ds;
    QList<QMetaObject::Connection> m_connections;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_body = nullptr;
    QGridLayout *m_layout = nullptr;
    std::deque<Entry> m_entries; // stable addresses
    int m_captionWidth = 150;
    bool m_loading = false;
};

} // namespace cases
} // namespace vd
