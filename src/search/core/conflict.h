#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace vd {
class Database;
}

namespace vd::search {

// A person's or organisation's name reduced for comparison: folded, quotes
// and punctuation dropped, the legal form ("ООО", "Общество с ограниченной
// ответственностью", "ИП"...) taken out of the words.
struct NameKey {
    QString form;      // the short legal form, empty when none
    QStringList words; // the remaining words; a one-letter word is an initial
};
NameKey nameKey(const QString &name);

// True when two names can name the same person: the same words in any order,
// an initial standing for any word that starts with it, at least one whole
// word in common, and no two different legal forms ("Иванов И. И." and
// "Иванов Иван Иванович"; "ООО «Ромашка»" and "Ромашка, ООО").
bool namesMatch(const NameKey &a, const NameKey &b);
bool namesMatch(const QString &a, const QString &b);

// "Истец" against "Ответчик" and the reverse.
bool opposite(const QString &statusA, const QString &statusB);

// One earlier appearance that makes a conflict of interest possible.
struct Conflict {
    QString person;       // the name being checked
    QString caseGuid;     // the other case
    QString caseTitle;    // its numbers or its parties
    QString caseDate;     // "dd.mm.yyyy": the claim's date, else the case's creation
    QString found;        // the name found there
    QString foundStatus;  // its status there
    QString client;       // the practice's client on the other side there
    QString clientStatus; // that client's status
};

// A snapshot of the clients and the parties of every case, asked about
// people. Read once per check (a few milliseconds for thousands of cases).
class ConflictChecker {
public:
    explicit ConflictChecker(Database &db);

    // The person named `name` (its client row `clientGuid`, possibly not yet
    // stored) as a party of `caseGuid` with `status` (both empty for a client
    // being added): every other case where the same person stood against a
    // practice's client; and, when the person is or was a client of the
    // practice and takes a side against the client of `caseGuid`, every case
    // where the person was the practice's client.
    std::vector<Conflict> check(const QString &name, const QString &clientGuid, const QString &caseGuid = {},
                                const QString &status = {});

    // The name of a client row (empty when there is none).
    QString clientName(const QString &guid) const;

    // The check for every party of the case.
    std::vector<Conflict> checkCase(const QString &caseGuid);

private:
    struct Client {
        QString guid, name;
        NameKey key;
        bool isClient = false;
    };
    struct Party {
        QString job, client, status;
    };
    const Client *client(const QString &guid) const;
    void describe(Conflict &c);

    Database &m_db;
    std::vector<Client> m_clients;
    std::vector<Party> m_parties;
};

} // namespace vd::search
