/*
 * Finds possible conflicts of interest by comparing names and the sides people took in stored
 * cases. The constructor reads clients and parties into memory once, so later changes to those
 * tables are not seen by an existing checker. A check first gathers the client rows that seem to
 * be the same person, by GUID or by nameKey and namesMatch, then walks the parties for cases where
 * that person and a client of the practice had opposite statuses. Case titles and dates are not in
 * the snapshot: describe queries them for each conflict found.
 */
#include "conflict.h"

#include "data/database.h"
#include "textfold.h"

#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <set>

namespace vd::search {

namespace {

// Long legal forms and the short form each stands for, folded.
const std::vector<std::pair<QString, QString>> &longForms() {
    // The order matters: a phrase that contains another must stand before it. Were "акционерное
    // общество" tried first, "публичное акционерное общество" would leave "публичное" behind as a
    // word of the name. Entries are compared with folded text, so they must be written folded too.
    static const std::vector<std::pair<QString, QString>> forms = {
        {QStringLiteral("общество с ограниченной ответственностью"), QStringLiteral("ооо")},
        {QStringLiteral("публичное акционерное общество"), QStringLiteral("пао")},
        {QStringLiteral("закрытое акционерное общество"), QStringLiteral("зао")},
        {QStringLiteral("открытое акционерное общество"), QStringLiteral("оао")},
        {QStringLiteral("непубличное акционерное общество"), QStringLiteral("ао")},
        {QStringLiteral("акционерное общество"), QStringLiteral("ао")},
        {QStringLiteral("индивидуальный предприниматель"), QStringLiteral("ип")},
        {QStringLiteral("товарищество собственников жилья"), QStringLiteral("тсж")},
        {QStringLiteral("автономная некоммерческая организация"), QStringLiteral("ано")},
    };
    return forms;
}

const std::set<QString> &shortForms() {
    static const std::set<QString> forms = {QStringLiteral("ооо"),  QStringLiteral("оао"), QStringLiteral("зао"),
                                            QStringLiteral("пао"),  QStringLiteral("ао"),  QStringLiteral("ип"),
                                            QStringLiteral("нко"),  QStringLiteral("гуп"), QStringLiteral("муп"),
                                            QStringLiteral("фгуп"), QStringLiteral("тсж"), QStringLiteral("снт"),
                                            QStringLiteral("ано"),  QStringLiteral("кфх"), QStringLiteral("llc"),
                                            QStringLiteral("ltd"),  QStringLiteral("inc"), QStringLiteral("gmbh")};
    return forms;
}

QString displayedDate(const QString &stored) {
    // Text too short for a date, or without a dash after four characters, is returned as it is;
    // this also keeps at(4) in range. "2024-03-15" becomes "15.03.2024".
    if (stored.size() < 10 || stored.at(4) != QLatin1Char('-'))
        return stored;
    return stored.mid(8, 2) + QLatin1Char('.') + stored.mid(5, 2) + QLatin1Char('.') + stored.left(4);
}

// Compares one word of each name; both must be non-empty. Two longer words have to be equal, and
// only that sets whole. If either is a single letter, first letters decide, so "и" pairs with
// "иван" but never counts as a whole word.
bool pairs(const QString &a, const QString &b, bool &whole) {
    if (a.size() > 1 && b.size() > 1) {
        whole = a == b;
        return whole;
    }
    whole = false;
    return a.at(0) == b.at(0); // an initial stands for any word it begins
}

} // namespace

NameKey nameKey(const QString &name) {
    // The spaces at both ends let a legal form be found as complete words even at the start or end
    // of the name.
    QString f = QLatin1Char(' ') + words(name).join(QLatin1Char(' ')) + QLatin1Char(' ');
    NameKey k;
    for (const auto &[longForm, shortForm] : longForms()) {
        const QString needle = QLatin1Char(' ') + longForm + QLatin1Char(' ');
        if (f.contains(needle)) {
            // One space stays in place of the phrase, so the words around it do not run together.
            f.replace(needle, QStringLiteral(" "));
            k.form = shortForm;
        }
    }
    for (const QString &w : f.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The first short form is kept only if no long form was found. Further short forms are
        // dropped and do not become words of the name.
        if (k.form.isEmpty() && shortForms().count(w))
            k.form = w;
        else if (!shortForms().count(w))
            k.words << w;
    }
    return k;
}

bool namesMatch(const NameKey &a, const NameKey &b) {
    // A name without words, such as a bare legal form, matches nothing, not even itself.
    if (a.words.isEmpty() || a.words.size() != b.words.size())
        return false;
    // A missing form agrees with any: "Ромашка" matches "ООО Ромашка", while "ЗАО Ромашка" does
    // not.
    if (!a.form.isEmpty() && !b.form.isEmpty() && a.form != b.form)
        return false;
    // Pair every word of a with a distinct word of b (names have few words:
    // a plain search over the pairings).
    const qsizetype n = a.words.size();
    // The number of pairings can grow as the factorial of the word count, so longer names must
    // have equal words in the same order.
    if (n > 8)
        return a.words == b.words;
    std::vector<bool> used(size_t(n), false);
    std::function<bool(qsizetype, bool)> pair = [&](qsizetype i, bool anyWhole) {
        if (i == n)
            return anyWhole;
        for (qsizetype j = 0; j < n; ++j) {
            bool whole = false;
            if (used[size_t(j)] || !pairs(a.words.at(i), b.words.at(j), whole))
                continue;
            used[size_t(j)] = true;
            const bool ok = pair(i + 1, anyWhole || whole);
            // Releasing the word lets a later choice use it. With "и иван" against "иван игорь",
            // "и" first takes "иван" and leaves "иван" without a partner; on the second try "и"
            // takes "игорь" and the whole word matches.
            used[size_t(j)] = false;
            if (ok)
                return true;
        }
        return false;
    };
    return pair(0, false);
}

bool namesMatch(const QString &a, const QString &b) {
    return namesMatch(nameKey(a), nameKey(b));
}

bool opposite(const QString &a, const QString &b) {
    const QString x = fold(a.trimmed()), y = fold(b.trimmed());
    const QString p = QStringLiteral("истец"), r = QStringLiteral("ответчик");
    return (x == p && y == r) || (x == r && y == p);
}

ConflictChecker::ConflictChecker(Database &db) : m_db(db) {
    // The same text on a file (IsClient 0/1) and a server (a boolean).
    Statement c(db, QStringLiteral("SELECT \"GUID\", \"NameClient\", CASE WHEN \"IsClient\" THEN 1 ELSE 0 END "
                                   "FROM \"clients\""));
    while (c.step()) {
        Client cl{c.text(0), c.text(1), {}, c.int64(2) != 0};
        cl.key = nameKey(cl.name);
        m_clients.push_back(std::move(cl));
    }
    // client() searches by halves and relies on this order. It also returns pointers into the
    // vector, so m_clients must not change while one is in use.
    std::sort(m_clients.begin(), m_clients.end(), [](const Client &x, const Client &y) { return x.guid < y.guid; });
    Statement p(db, QStringLiteral("SELECT \"ref_job\", \"ref_cliens\", \"status\" FROM \"cliens_ref_jobs\""));
    while (p.step())
        m_parties.push_back({p.text(0), p.text(1), p.text(2)});
}

const ConflictChecker::Client *ConflictChecker::client(const QString &guid) const {
    auto it = std::lower_bound(m_clients.begin(), m_clients.end(), guid,
                               [](const Client &c, const QString &g) { return c.guid < g; });
    return it != m_clients.end() && it->guid == guid ? &*it : nullptr;
}

QString ConflictChecker::clientName(const QString &guid) const {
    const Client *c = client(guid);
    return c ? c->name : QString();
}

void ConflictChecker::describe(Conflict &c) {
    Statement st(m_db, QStringLiteral("SELECT \"NumJobLayer\", \"NumJob\", \"PlaintiffName\", \"RespondentName\", "
                                      "\"ISK_date\", \"DateTimeCreate\" FROM \"job_ex\" WHERE \"GUID\" = ?"));
    st.bind(1, c.caseGuid);
    if (!st.step()) {
        c.caseTitle = QStringLiteral("(дело удалено)");
        return;
    }
    QStringList title;
    for (int i : {0, 1})
        if (!st.text(i).trimmed().isEmpty())
            title << st.text(i).trimmed();
    const QString sides = QStringList{st.text(2), st.text(3)}.join(QStringLiteral(" — "));
    // With both names empty the join gives the bare separator, which is left out of the title.
    if (sides != QStringLiteral(" — "))
        title << sides;
    c.caseTitle = title.join(QStringLiteral(", "));
    const QString date = st.text(4).isEmpty() ? st.text(5) : st.text(4);
    c.caseDate = displayedDate(date.left(10));
}

std::vector<Conflict> ConflictChecker::check(const QString &name, const QString &clientGuid, const QString &caseGuid,
                                             const QString &status) {
    const NameKey key = nameKey(name);
    // Holds clientGuid even when no such row is stored, so the person's own parties are recognised
    // by GUID as well as by name.
    std::set<QString> same; // the client rows of the person
    bool wasClient = false;
    if (!clientGuid.isEmpty())
        same.insert(clientGuid);
    for (const Client &c : m_clients) {
        if (c.guid == clientGuid || namesMatch(key, c.key)) {
            same.insert(c.guid);
            wasClient = wasClient || c.isClient;
        }
    }
    std::vector<Conflict> out;
    auto add = [&](const Party &p, const Party &other) {
        Conflict c;
        c.person = name;
        c.caseGuid = p.job;
        const Client *found = client(p.client);
        const Client *cl = client(other.client);
        c.found = found ? found->name : name;
        c.foundStatus = p.status;
        c.client = cl ? cl->name : QString();
        c.clientStatus = other.status;
        describe(c);
        out.push_back(std::move(c));
    };
    // The person against a client of the practice in another case.
    for (const Party &p : m_parties) {
        if (p.job == caseGuid || !same.count(p.client))
            continue;
        for (const Party &o : m_parties) {
            // Parties that are the same person are skipped, so two rows of one person on opposite
            // sides do not make a conflict.
            if (o.job != p.job || same.count(o.client) || !opposite(p.status, o.status))
                continue;
            const Client *oc = client(o.client);
            if (oc && oc->isClient)
                add(p, o);
        }
    }
    // A client (or former client) of the practice taking the side against
    // the practice's client in this case.
    if (wasClient && !caseGuid.isEmpty() && !status.isEmpty()) {
        bool againstOurClient = false;
        Party ours;
        for (const Party &o : m_parties) {
            const Client *oc = client(o.client);
            if (o.job == caseGuid && !same.count(o.client) && oc && oc->isClient && opposite(status, o.status)) {
                againstOurClient = true;
                ours = o;
            }
        }
        if (againstOurClient) {
            for (const Party &p : m_parties) {
                if (p.job != caseGuid && same.count(p.client) && client(p.client) && client(p.client)->isClient)
                    add(p, Party{p.job, p.client, p.status});
            }
            // Reached with nothing from either pass: the person is marked as a client but has no
            // other case to show, so one entry without a case GUID still raises the warning.
            if (out.empty()) {
                Conflict c;
                c.person = name;
                c.found = name;
                c.foundStatus = QStringLiteral("клиент");
                c.caseTitle = QStringLiteral("(без дела)");
                out.push_back(std::move(c));
            }
        }
    }
    return out;
}

std::vector<Conflict> ConflictChecker::checkCase(const QString &caseGuid) {
    std::vector<Conflict> out;
    const std::vector<Party> parties = m_parties;
    for (const Party &p : parties) {
        if (p.job != caseGuid)
            continue;
        const Client *c = client(p.client);
        // A party whose client row is gone is checked with an empty name, which matches no one;
        // only its GUID then links it to other cases.
        std::vector<Conflict> found = check(c ? c->name : QString(), p.client, caseGuid, p.status);
        out.insert(out.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    return out;
}

} // namespace vd::search
