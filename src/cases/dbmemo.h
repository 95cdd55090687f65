#pragma once

#include <QPlainTextEdit>
#include <QPointer>

namespace vd {

class Dataset;

namespace cases {

// A multi-line editor bound to one text field of a dataset's current row: it
// shows the field and follows the dataset; what the user types is written
// into the row (which goes into edit state first when it is browsing).
class DbMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit DbMemo(QWidget *parent = nullptr);

    void setDataset(Dataset *dataset, const QString &field);
    Dataset *dataset() const { return m_ds; }
    // Writes the text into the row now (also done as the user types).
    void commit();
    // Reads the field again.
    void load();

private:
    void userChanged();

    QPointer<Dataset> m_ds;
    QString m_field;
    QList<QMetaObject::Connection> m_connections;
    bool m_loading = false;
};

} // namespace cases
} // namespace vd
