/*
 * Flattens search results into lines of text for a list view, each keeping the index of its hit,
 * or -1 when it has none. setResults() takes the results over and builds the lines inside a model
 * reset; the reading methods then work from those lines alone. withholdPayments() touches no
 * model: it is meant for the results before they are handed to setResults(), and swaps the payment
 * hits for one line that can still be chosen.
 */
#include "searchresultsmodel.h"

#include <QFont>

#include <algorithm>

namespace vd {

QString SearchResultsModel::noIndexNote(bool server) {
    if (server)
        return QStringLiteral("База данных на сервере без поискового индекса: поиск идёт перебором. Её можно "
                              "обновить: vendrake-db upgrade АДРЕС");
    return QStringLiteral("Файл без поискового индекса: поиск идёт перебором. Его можно обновить: "
                          "vendrake-db upgrade ФАЙЛ");
}

QString SearchResultsModel::withheldLine() {
    return QStringLiteral("Платежи скрыты паролем — выберите, чтобы ввести пароль");
}

void SearchResultsModel::withholdPayments(search::Results &results) {
    const auto isPayment = [](int kind) {
        const search::SearchKind *k = search::kindById(kind);
        return k && k->target == search::Target::Payment;
    };
    const auto from = std::remove_if(results.hits.begin(), results.hits.end(),
                                     [&](const search::Hit &h) { return isPayment(h.kind); });
    if (from == results.hits.end())
        return;
    results.hits.erase(from, results.hits.end());
    // The list of cut kinds must not name a kind whose hits have just gone.
    results.cut.erase(std::remove_if(results.cut.begin(), results.cut.end(), isPayment), results.cut.end());
    search::Hit line;
    line.kind = kWithheldKind;
    line.title = withheldLine();
    // The line goes last, whatever place the payments had: two clients and three payments become
    // two clients and this line.
    results.hits.push_back(line);
}

QString SearchResultsModel::cutNote(int perKind) {
    return QStringLiteral("показаны первые %1").arg(perKind);
}

void SearchResultsModel::setResults(search::Results results) {
    beginResetModel();
    m_results = std::move(results);
    m_lines.clear();
    // A blank query gets no notes, so clearing the box with empty results leaves no lines at all.
    if (!m_results.indexed && !m_results.query.trimmed().isEmpty())
        m_lines.push_back({noIndexNote(m_results.server), -1, false});
    auto noteCut = [this](int kind) {
        if (std::find(m_results.cut.begin(), m_results.cut.end(), kind) != m_results.cut.end())
            m_lines.push_back({cutNote(m_results.perKind), -1, false});
    };
    // -1 means that no kind has begun. It equals kWithheldKind, so the tests for kind >= 0 leave
    // out the withheld line too.
    int kind = -1;
    for (size_t i = 0; i < m_results.hits.size(); ++i) {
        const search::Hit &h = m_results.hits[i];
        if (h.kind == kWithheldKind) {
            if (kind >= 0)
                noteCut(kind);
            kind = kWithheldKind;
            // It has a hit index but no heading, which makes it selectable like a record.
            m_lines.push_back({h.title, int(i), false});
            continue;
        }
        // A heading is added whenever the kind changes, so hits of one kind must stand together.
        // Kinds 0, 0, 2 with 2 cut give heading, hit 0, hit 1, heading, hit 2, cut note.
        if (h.kind != kind) {
            if (kind >= 0)
                noteCut(kind);
            kind = h.kind;
            const search::SearchKind *k = search::kindById(kind);
            m_lines.push_back({k ? k->caption : QString(), -1, true});
        }
        const QString title = h.title.isEmpty() ? QStringLiteral("(без названия)") : h.title;
        // arg() with two strings fills both places in one pass, so a "%2" inside a title stays as
        // it is.
        m_lines.push_back(
            {QStringLiteral("%1 — найдено: %2").arg(title, h.where.join(QStringLiteral(", "))), int(i), false});
    }
    if (kind >= 0)
        noteCut(kind);
    if (m_results.hits.empty() && !m_results.query.trimmed().isEmpty())
        m_lines.push_back({QStringLiteral("Ничего не найдено"), -1, false});
    endResetModel();
}

const search::Hit *SearchResultsModel::hitAt(int row) const {
    if (row < 0 || row >= int(m_lines.size()) || m_lines[size_t(row)].hit < 0)
        return nullptr;
    // Points into m_results and holds only until the next setResults().
    return &m_results.hits[size_t(m_lines[size_t(row)].hit)];
}

int SearchResultsModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant SearchResultsModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= int(m_lines.size()) || index.column() != 0)
        return {};
    const Line &l = m_lines[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
        return l.text;
    case Qt::FontRole:
        if (l.heading) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    case HitIndexRole:
        return l.hit;
    default:
        return {};
    }
}

Qt::ItemFlags SearchResultsModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Headings and notes read as text but cannot be chosen.
    return hitAt(index.row()) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                              : Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

} // namespace vd
