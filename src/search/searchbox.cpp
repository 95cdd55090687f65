/*
 * Turns typing into delayed searches that run on a second thread, and drops the answers down in a
 * popup under the line edit. Each edit restarts a timer; when it fires, or Enter cuts it short,
 * the GUI thread asks the callbacks for path, password and rights and queues a call to the worker,
 * whose finished signal comes back queued to received(). Everything crosses between the threads as
 * copied values, so no lock is needed. A generation number ties an answer to its request, and an
 * answer whose number is no longer current is dropped.
 */
#include "searchbox.h"

#include "data/database.h"
#include "data/error.h"
#include "searchresultsmodel.h"

#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QListView>
#include <QThread>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace vd {

namespace {
constexpr int kPauseMs = 150;

// A file's device and inode; empty for a server address or a missing file.
QByteArray fileIdentity(const QString &path) {
    struct stat st {};
    if (path.contains(QLatin1String("://")) || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // An inode number is unique only within its file system, so the device goes in front: device
    // 2049 and inode 131 give "2049:131".
    return QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino));
}
} // namespace

SearchWorker::SearchWorker() = default;
SearchWorker::~SearchWorker() = default;

void SearchWorker::run(quint64 generation, const QString &path, const QString &password, const QString &query,
                       bool withPayments) {
    search::Results results;
    QString error;
    try {
        const QByteArray identity = fileIdentity(path);
        // Two empty identities compare equal, so a server connection is kept until the path
        // changes or a search fails.
        if (path != m_path || !m_db || identity != m_fileIdentity) {
            m_searcher.reset();
            m_db.reset();
            m_path = path;
            m_fileIdentity = identity;
            // The connection stays in a local until open() succeeds. If open() throws, m_db is
            // still null, and that makes the next run open again although m_path and
            // m_fileIdentity already match.
            auto db = std::make_unique<Database>();
            if (!password.isEmpty())
                db->setPassword(password);
            db->open(path);
            m_db = std::move(db);
            m_searcher = std::make_unique<search::Searcher>(*m_db);
        }
        results = m_searcher->search(query, 25, withPayments);
    } catch (const Error &e) {
        // The next search opens the file again.
        m_searcher.reset();
        m_db.reset();
        error = e.message();
    }
    results.query = query;
    emit finished(generation, results, error);
}

SearchBox::SearchBox(QWidget *parent) : QLineEdit(parent) {
    // A queued signal stores its arguments until the receiving thread takes them, which needs the
    // type registered.
    qRegisterMetaType<vd::search::Results>();
    setObjectName(QStringLiteral("searchBox"));
    setPlaceholderText(QStringLiteral("Поиск…"));
    setAccessibleName(QStringLiteral("Поиск"));
    setToolTip(QStringLiteral("Поиск (Ctrl+F)"));
    setClearButtonEnabled(true);
    setMinimumWidth(220);

    // A window that never takes the focus: typing goes on in the box.
    m_popup = new QFrame(this, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    m_popup->setObjectName(QStringLiteral("searchResultsPopup"));
    m_popup->setAttribute(Qt::WA_ShowWithoutActivating);
    m_popup->setFrameShape(QFrame::Box);
    auto *layout = new QVBoxLayout(m_popup);
    layout->setContentsMargins(1, 1, 1, 1);
    m_view = new QListView(m_popup);
    m_view->setObjectName(QStringLiteral("searchResults"));
    m_view->setAccessibleName(QStringLiteral("Результаты поиска"));
    m_view->setUniformItemSizes(true);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_model = new SearchResultsModel(this);
    m_view->setModel(m_model);
    layout->addWidget(m_view);
    connect(m_view, &QListView::doubleClicked, this, [this](const QModelIndex &i) {
        m_view->setCurrentIndex(i);
        openCurrent();
    });

    m_pause.setSingleShot(true);
    m_pause.setInterval(kPauseMs);
    connect(&m_pause, &QTimer::timeout, this, &SearchBox::searchNow);
    connect(this, &QLineEdit::textChanged, this, &SearchBox::textEdited);

    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("search"));
    // No parent: QObject refuses to move an object that has one to another thread. The thread's
    // finished signal deletes the worker instead.
    m_worker = new SearchWorker;
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &SearchWorker::finished, this, &SearchBox::received, Qt::QueuedConnection);
    m_thread->start();
}

SearchBox::~SearchBox() {
    // A search already running is finished first, and wait() blocks until then; destroying a
    // QThread that still runs would abort the program.
    m_thread->quit();
    m_thread->wait();
}

void SearchBox::textEdited() {
    ++m_generation; // a search under way is stale now
    m_waiting = false;
    m_openOnArrival = false;
    if (text().trimmed().isEmpty()) {
        m_pause.stop();
        m_popup->hide();
        m_model->setResults({});
        return;
    }
    // Starting a running timer restarts it: three keys 100 ms apart give one search, 150 ms after
    // the last.
    m_pause.start();
}

void SearchBox::searchNow() {
    m_pause.stop();
    const QString path = m_pathSource ? m_pathSource() : QString();
    if (path.isEmpty() || text().trimmed().isEmpty())
        return;
    // Counted up here as well as on each edit, so two searches of the same text stay apart. If
    // this search gets 8, the next edit makes it 9 and answer 8 is ignored.
    const quint64 generation = ++m_generation;
    const QString query = text();
    const QString password = m_passwordSource ? m_passwordSource() : QString();
    const bool withPayments = !m_moneyReadable || m_moneyReadable();
    m_waiting = true;
    QMetaObject::invokeMethod(
        m_worker,
        [w = m_worker, generation, path, password, query, withPayments] {
            w->run(generation, path, password, query, withPayments);
        },
        Qt::QueuedConnection);
}

void SearchBox::received(quint64 generation, const search::Results &results, const QString &error) {
    if (generation != m_generation)
        return; // typed on since
    m_waiting = false;
    search::Results shown = results;
    // Asked on arrival, not when the search starts, so the list follows the state at the moment it
    // is shown. The payments were still searched for, which is how the model knows whether a line
    // should stand for them.
    if (m_moneyShown && !m_moneyShown())
        SearchResultsModel::withholdPayments(shown);
    m_model->setResults(std::move(shown));
    if (!error.isEmpty())
        setToolTip(error);
    // Row 0 may be a heading or a note, so the first row with a hit becomes current. The reset has
    // cleared the old selection; with no hits none is current and Enter does nothing.
    for (int r = 0; r < m_model->rowCount(); ++r) {
        if (m_model->hitAt(r)) {
            m_view->setCurrentIndex(m_model->index(r));
            break;
        }
    }
    placePopup();
    emit resultsShown();
    if (m_openOnArrival) {
        m_openOnArrival = false;
        openCurrent();
    }
}

void SearchBox::placePopup() {
    // An empty list still gets the height of one row, and beyond 18 the view scrolls: 3 rows of 20
    // pixels give 3 * 20 + 6 = 66.
    const int rows = qBound(1, m_model->rowCount(), 18);
    const int rowHeight = qMax(m_view->sizeHintForRow(0), fontMetrics().height() + 2);
    const int width = qMax(520, this->width());
    m_popup->resize(width, rows * rowHeight + 6);
    m_popup->move(mapToGlobal(QPoint(0, height())));
    m_popup->show();
}

void SearchBox::move(int step) {
    const int rows = m_model->rowCount();
    // With nothing current the walk starts just outside the list, so Down reaches row 0 first and
    // Up the last row. Rows without a hit are stepped over; if none is left in that direction, the
    // selection stays.
    int r = m_view->currentIndex().isValid() ? m_view->currentIndex().row() : (step > 0 ? -1 : rows);
    for (r += step; r >= 0 && r < rows; r += step) {
        if (m_model->hitAt(r)) {
            m_view->setCurrentIndex(m_model->index(r));
            return;
        }
    }
}

void SearchBox::openCurrent() {
    const QModelIndex i = m_view->currentIndex();
    const search::Hit *hit = i.isValid() ? m_model->hitAt(i.row()) : nullptr;
    if (!hit)
        return;
    // The pointer leads into the model's results, which the next setResults() replaces. A receiver
    // may open a dialog and let new results in, so it gets a copy.
    const search::Hit copy = *hit;
    m_popup->hide();
    if (copy.kind == SearchResultsModel::kWithheldKind)
        emit unlockRequested();
    else
        emit openRequested(copy);
}

void SearchBox::keyPressEvent(QKeyEvent *e) {
    switch (e->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        if (m_popup->isVisible()) {
            move(e->key() == Qt::Key_Down ? 1 : -1);
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter during the pause searches at once. searchNow() then sets m_waiting, so the key is
        // remembered below and the first hit opens when it arrives.
        if (m_pause.isActive())
            searchNow();
        if (m_waiting)
            m_openOnArrival = true;
        else
            openCurrent();
        return;
    case Qt::Key_Escape:
        if (m_popup->isVisible()) {
            m_popup->hide();
            return;
        }
        break;
    default:
        break;
    }
    QLineEdit::keyPressEvent(e);
}

void SearchBox::focusOutEvent(QFocusEvent *e) {
    // A press on the popup must not hide it before the double click is complete.
    if (!m_popup->underMouse())
        m_popup->hide();
    QLineEdit::focusOutEvent(e);
}

} // namespace vd
