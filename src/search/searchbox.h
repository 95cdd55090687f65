#pragma once

#include "search/core/searcher.h"

#include <QLineEdit>
#include <QTimer>

#include <functional>
#include <memory>

class QFrame;
class QListView;
class QThread;

namespace vd {

class Database;
class SearchResultsModel;

// Runs searches on its own thread and connection, so typing never waits for
// the database.
class SearchWorker : public QObject {
    Q_OBJECT
public:
    SearchWorker();
    ~SearchWorker() override;
    void run(quint64 generation, const QString &path, const QString &password, const QString &query,
             bool withPayments = true);

signals:
    void finished(quint64 generation, const vd::search::Results &results, const QString &error);

private:
    std::unique_ptr<Database> m_db;
    std::unique_ptr<search::Searcher> m_searcher;
    QString m_path;
    // The file the connection reads (device and inode): a restore, or a copy
    // put in place by anything else, replaces the file under its name, and
    // the next search opens the new one instead of reading the old.
    QByteArray m_fileIdentity;
};

// The search box of the toolbar ("Поиск…"). Typing starts a search a moment
// after the last key; the results drop down under the box as one list
// grouped by kind. Up and Down move in the list, Enter or a double click asks
// to open the record, Escape closes the list.
class SearchBox : public QLineEdit {
    Q_OBJECT
public:
    explicit SearchBox(QWidget *parent = nullptr);
    ~SearchBox() override;

    // The database file searched (asked at each search); empty: no search.
    void setPathSource(std::function<QString()> source) { m_pathSource = std::move(source); }
    // Where the password of a server database comes from (the one the
    // program asked for and keeps in memory; empty: none, libpq's own
    // sources such as ~/.pgpass apply).
    void setPasswordSource(std::function<QString()> source) { m_passwordSource = std::move(source); }

    // Whether found payments may be listed now (the payments password given
    // in this run, or none set). While not, they are left out of the list
    // and one line says so; choosing it raises unlockRequested().
    void setMoneyShown(std::function<bool()> shown) { m_moneyShown = std::move(shown); }
    // Whether payments may be searched at all (false: the person's role may
    // not read them, so none is looked for and no line stands for them).
    void setMoneyReadable(std::function<bool()> readable) { m_moneyReadable = std::move(readable); }

    QListView *resultsView() const { return m_view; }
    QFrame *resultsPopup() const { return m_popup; }
    SearchResultsModel *resultsModel() const { return m_model; }
    // Asks to open the current line's record.
    void openCurrent();
    // Starts the search of the text now (the pause after typing skips).
    void searchNow();

signals:
    void openRequested(const vd::search::Hit &hit);
    // The line of withheld payments was chosen: the password may be asked,
    // and the search run again (searchNow()).
    void unlockRequested();
    // The results of the latest search are on show.
    void resultsShown();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    void textEdited();
    void received(quint64 generation, const search::Results &results, const QString &error);
    void placePopup();
    void move(int step);

    std::function<QString()> m_pathSource;
    std::function<QString()> m_passwordSource;
    std::function<bool()> m_moneyShown;
    std::function<bool()> m_moneyReadable;
    QTimer m_pause;
    quint64 m_generation = 0;
    bool m_waiting = false;       // a search is under way
    bool m_openOnArrival = false; // Enter came before the results
    QThread *m_thread = nullptr;
    SearchWorker *m_worker = nullptr;
    QFrame *m_popup = nullptr;
    QListView *m_view = nullptr;
    SearchResultsModel *m_model = nullptr;
};

} // namespace vd

Q_DECLARE_METATYPE(vd::search::Results)
