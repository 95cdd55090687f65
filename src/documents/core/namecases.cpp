/*
 * Puts Russian personal names and court names into an oblique case. declinePerson splits a name
 * into words, settles the sex, and hands the last name, first name and patronymic to their own
 * rule sets, which are read from an embedded JSON resource on first use and shared from then on.
 * Court names need no rule data: their adjectives and head noun are declined by endings and tables
 * written out here. Input that does not look declinable comes back unchanged, so a caller gets
 * text rather than an error.
 */
#include "namecases.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <vector>

// Stands outside the namespaces because Q_INIT_RESOURCE cannot be used inside one. The explicit
// call registers the resource even when the linker drops its automatic initialiser, as happens
// with static libraries.
static void initNameCaseResource() {
    Q_INIT_RESOURCE(namecases);
}

namespace vd::documents {

namespace {

enum class Sex { Male, Female, Unknown };

struct Rule {
    QString sex; // "male", "female" or "androgynous"
    QStringList tests;
    QStringList mods; // genitive, dative, accusative, instrumental, prepositional
    bool firstWordOnly = false;
};

// Exceptions are compared with the whole word, suffixes with its end; declineWord tries the
// exceptions first.
struct PartRules {
    std::vector<Rule> exceptions;
    std::vector<Rule> suffixes;
};

struct Rules {
    PartRules last, first, middle;
};

std::vector<Rule> readRules(const QJsonArray &array) {
    std::vector<Rule> out;
    for (const QJsonValue &v : array) {
        const QJsonObject o = v.toObject();
        Rule r;
        r.sex = o.value(QStringLiteral("gender")).toString();
        for (const QJsonValue &t : o.value(QStringLiteral("test")).toArray())
            r.tests << t.toString();
        for (const QJsonValue &m : o.value(QStringLiteral("mods")).toArray())
            r.mods << m.toString();
        r.firstWordOnly = o.value(QStringLiteral("tags")).toArray().contains(QStringLiteral("first_word"));
        // A rule without exactly five forms is dropped here, so declineWord can index mods by case
        // without a range check.
        if (r.mods.size() == 5)
            out.push_back(r);
    }
    return out;
}

PartRules readPart(const QJsonObject &o) {
    return {readRules(o.value(QStringLiteral("exceptions")).toArray()),
            readRules(o.value(QStringLiteral("suffixes")).toArray())};
}

// Loads the rules once, on the first call. If the resource cannot be opened or holds no JSON
// object, the sets stay empty, no rule fits and words come back as they are.
const Rules &rules() {
    static const Rules loaded = [] {
        initNameCaseResource();
        QFile f(QStringLiteral(":/namecases/rules.json"));
        Rules r;
        if (!f.open(QIODevice::ReadOnly))
            return r;
        const QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
        r.last = readPart(root.value(QStringLiteral("lastname")).toObject());
        r.first = readPart(root.value(QStringLiteral("firstname")).toObject());
        r.middle = readPart(root.value(QStringLiteral("middlename")).toObject());
        return r;
    }();
    return loaded;
}

bool fits(const Rule &rule, Sex sex, bool lastWord) {
    // An unhyphenated word is its own last piece, so a first_word rule applies just to a piece
    // with a hyphen after it.
    if (rule.firstWordOnly && lastWord)
        return false;
    if (rule.sex == QLatin1String("androgynous"))
        return true;
    return (sex == Sex::Male && rule.sex == QLatin1String("male")) ||
           (sex == Sex::Female && rule.sex == QLatin1String("female"));
}

// Applies a rule's modifier: "." keeps the word, each leading "-" takes a
// letter off its end, the rest is added (in capitals for a word in
// capitals).
QString applyMod(const QString &word, const QString &mod) {
    if (mod == QLatin1String("."))
        return word;
    // With "Толстой" and "--ого", cut becomes 2, "Толст" remains and the result is "Толстого".
    qsizetype cut = 0;
    while (cut < mod.size() && mod[cut] == QLatin1Char('-'))
        ++cut;
    QString ending = mod.mid(cut);
    if (word.size() > 1 && word == word.toUpper())
        ending = ending.toUpper();
    // QString::left returns the whole string for a negative length, so a modifier that cuts more
    // letters than the word has is held at zero.
    return word.left(qMax<qsizetype>(0, word.size() - cut)) + ending;
}

// One word (a part of a hyphenated one) of a name.
QString declineWord(const QString &word, const PartRules &part, Sex sex, GrammarCase c, bool lastWord) {
    // The tests are compared in lower case, but the modifier is applied to the word as written,
    // which keeps its capitals. The first rule that fits wins, so the order of rules in the data
    // matters.
    const QString lower = word.toLower();
    for (const Rule &r : part.exceptions)
        if (fits(r, sex, lastWord) && r.tests.contains(lower))
            return applyMod(word, r.mods[int(c)]);
    for (const Rule &r : part.suffixes)
        if (fits(r, sex, lastWord))
            for (const QString &t : r.tests)
                if (lower.endsWith(t))
                    return applyMod(word, r.mods[int(c)]);
    return word;
}

// Declines the pieces of a hyphenated name separately: in "Римский-Корсаков" the first piece is
// looked up with lastWord false and the second with true.
QString declinePart(const QString &word, const PartRules &part, Sex sex, GrammarCase c) {
    const QStringList pieces = word.split(QLatin1Char('-'));
    QStringList out;
    for (qsizetype i = 0; i < pieces.size(); ++i)
        out << declineWord(pieces[i], part, sex, c, i == pieces.size() - 1);
    return out.join(QLatin1Char('-'));
}

// Accepts "И." as well as "И.О." in one word; a letter without its dot is not taken for an
// initial.
bool isInitials(const QString &word) {
    static const QRegularExpression re(QStringLiteral("^(\\p{Lu}\\.)+$"));
    return re.match(word).hasMatch();
}

// Asks for a capital followed by small letters, so "ООО", digits and words in quotes fail and
// declinePerson leaves the whole value alone. Pieces after a hyphen may start with a small letter.
bool isNameWord(const QString &word) {
    static const QRegularExpression re(QStringLiteral("^\\p{Lu}[\\p{Ll}ё]+(-\\p{Lu}?[\\p{Ll}ё]+)*$"));
    return re.match(word).hasMatch();
}

// The patronymic decides first, since many last names do not show the sex: "Шевченко Анна
// Петровна" is female by "на", while "Шевченко Анна" stays Unknown.
Sex sexOf(const QString &last, const QString &middle) {
    const QString m = middle.toLower();
    if (m.endsWith(QStringLiteral("ич")) || m.endsWith(QStringLiteral("оглы")))
        return Sex::Male;
    if (m.endsWith(QStringLiteral("на")) || m.endsWith(QStringLiteral("кызы")))
        return Sex::Female;
    const QString l = last.toLower();
    for (const char *ending : {"ова", "ева", "ёва", "ина", "ына", "ая", "яя"})
        if (l.endsWith(QString::fromUtf8(ending)))
            return Sex::Female;
    for (const char *ending : {"ов", "ев", "ёв", "ин", "ын", "ский", "цкий", "ый", "ой"})
        if (l.endsWith(QString::fromUtf8(ending)))
            return Sex::Male;
    return Sex::Unknown;
}

// Declines an adjective of a court's name (masculine; `animate` for a
// судья, whose accusative is the genitive).
QString declineAdjective(const QString &word, GrammarCase c, bool animate) {
    const QString lower = word.toLower();
    // Adjectives in "-кий", "-гий" and "-хий" take the hard endings: "Московский" gives
    // "Московского". Other words in "-ий" are soft: "Верхний" gives "Верхнего".
    const bool hard = lower.endsWith(QStringLiteral("ый")) || lower.endsWith(QStringLiteral("ой")) ||
                      ((lower.endsWith(QStringLiteral("кий")) || lower.endsWith(QStringLiteral("гий")) ||
                        lower.endsWith(QStringLiteral("хий"))));
    const bool soft = !hard && lower.endsWith(QStringLiteral("ий"));
    if (!hard && !soft)
        return word;
    const QString stem = word.left(word.size() - 2);
    // After к, г, х and the hushing letters the instrumental takes "-им"
    // ("городским", "Московским").
    const bool velar = !stem.isEmpty() && QStringLiteral("кгхжшчщ").contains(stem.back().toLower());
    switch (c) {
    case GrammarCase::Genitive:
        return stem + (soft ? QStringLiteral("его") : QStringLiteral("ого"));
    case GrammarCase::Dative:
        return stem + (soft ? QStringLiteral("ему") : QStringLiteral("ому"));
    case GrammarCase::Accusative:
        // The recursive call asks for the genitive, so it goes no deeper: "мировой" before "судья"
        // gives "мирового", while "районный" before "суд" stays as it is.
        return animate ? declineAdjective(word, GrammarCase::Genitive, false) : word;
    case GrammarCase::Instrumental:
        return stem + (soft || velar ? QStringLiteral("им") : QStringLiteral("ым"));
    case GrammarCase::Prepositional:
        return stem + (soft ? QStringLiteral("ем") : QStringLiteral("ом"));
    }
    return word;
}

} // namespace

QString declinePerson(const QString &name, GrammarCase c) {
    const QStringList words = name.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty() || words.size() > 5)
        return name;
    // "Фамилия Имя Отчество", "Фамилия Имя", "Фамилия И. О." / "Фамилия И.О."
    QStringList parts, initials;
    for (const QString &w : words) {
        if (isInitials(w))
            initials << w;
        else if (initials.isEmpty() && isNameWord(w))
            parts << w;
        else
            return name;
    }
    // Initials are accepted just after a lone last name: "Иванов Пётр И." is left as it is.
    if (parts.isEmpty() || parts.size() > 3 || (!initials.isEmpty() && parts.size() != 1))
        return name;
    const Sex sex = sexOf(parts[0], parts.size() == 3 ? parts[2] : QString());
    // Also catches many names in the wrong order: for "Пётр Иванов" the word tested as a last name
    // is "Пётр", no ending matches and the name is kept.
    if (sex == Sex::Unknown)
        return name;
    const Rules &r = rules();
    QStringList out;
    out << declinePart(parts[0], r.last, sex, c);
    if (parts.size() > 1)
        out << declinePart(parts[1], r.first, sex, c);
    if (parts.size() > 2)
        out << declinePart(parts[2], r.middle, sex, c);
    out << initials;
    return out.join(QLatin1Char(' '));
}

// Each piece is judged by itself, so an organisation among the parties stays as it is while the
// people around it are declined.
QString declineNames(const QString &names, GrammarCase c) {
    QStringList out;
    for (const QString &one : names.split(QStringLiteral(", ")))
        out << declinePerson(one, c);
    return out.join(QStringLiteral(", "));
}

QString declineCourt(const QString &court, GrammarCase c) {
    const QStringList words = court.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    qsizetype head = -1;
    // Stops at the first head word; a later "суд" or "судья" belongs to the part that is kept.
    for (qsizetype i = 0; i < words.size() && head < 0; ++i) {
        const QString w = words[i].toLower();
        if (w == QStringLiteral("суд") || w == QStringLiteral("судья"))
            head = i;
    }
    if (head < 0)
        return court;
    const bool judge = words[head].toLower() == QStringLiteral("судья");
    QStringList out;
    for (qsizetype i = 0; i < head; ++i)
        out << declineAdjective(words[i], c, judge);
    // Both tables follow the order of GrammarCase, whose value is the index; reordering the enum
    // means reordering them and the rule data's mods.
    static const char *const courtForms[] = {"суда", "суду", "суд", "судом", "суде"};
    static const char *const judgeForms[] = {"судьи", "судье", "судью", "судьёй", "судье"};
    QString noun = QString::fromUtf8((judge ? judgeForms : courtForms)[int(c)]);
    // The tables are in small letters, so a capital on the original noun is put back: "Судья"
    // gives "Судьи" in the genitive.
    if (words[head].at(0).isUpper())
        noun[0] = noun[0].toUpper();
    out << noun;
    for (qsizetype i = head + 1; i < words.size(); ++i)
        out << words[i];
    return out.join(QLatin1Char(' '));
}

} // namespace vd::documents
