#pragma once

#include "search/core/searcher.h"

#include <QAbstractListModel>

namespace vd {

// The found records as one list: a heading line per kind, then one line per
// record saying what it is and where the words were found. A file without
// the index gets a note line first; a kind with more records than listed a
// note line last. Lines are made when the results arrive,
// so data() only reads them.
class SearchResultsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { HitIndexRole = Qt::UserRole + 1 }; // -1 for headings and notes
    using QAbstractListModel::QAbstractListModel;

    void setResults(search::Results results);
    const search::Results &results() const { return m_results; }
    // The hit a row shows, or null for a heading or a note.
    const search::Hit *hitAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    static QString noIndexNote(bool server = false);
    // The kind of the one line that stands for payments left out of the
    // results (the payments password not given yet); choosing it asks for
    // the password.
    static constexpr int kWithheldKind = -1;
    static QString withheldLine();
    // Leaves the payments out of `results`, putting that one line in their
    // place when there were any.
    static void withholdPayments(search::Results &results);
    // The line under a kind whose list was cut at `perKind` records.
    static QString cutNote(int perKind);

private:
    struct Line {
        QString text;
        int hit = -1;
        bool heading = false;
    };
    search::Results m_results;
    std::vector<Line> m_lines;
};

} // namespace vd
