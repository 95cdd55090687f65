/*
 * Spells whole numbers and money amounts in Russian words. numberInWords cuts a number into groups
 * of three digits from the quintillions down, has triad write each group and lets pluralForm
 * choose the form of the scale noun behind it. The amount functions first turn the amount into
 * whole kopecks with toKopecks, then split that one integer, so the units and the hundredths
 * cannot disagree. The hundredths are printed as two digits, not as words.
 */
#include "numberwords.h"

#include "data/error.h"

#include <QStringList>

#include <cmath>

namespace vd::bills {

namespace {

// The index is the digit itself. Slot 0 only keeps the numbering, since triad returns before it
// looks up a zero unit.
const char *const kUnitsMasculine[] = {"", "один", "два", "три", "четыре", "пять", "шесть", "семь", "восемь", "девять"};
// Only 1 and 2 differ by gender, so the table ends there and must not be indexed with a larger
// digit.
const char *const kUnitsFeminine[] = {"", "одна", "две"};
const char *const kTeens[] = {"десять",     "одиннадцать", "двенадцать", "тринадцать",   "четырнадцать",
                              "пятнадцать", "шестнадцать", "семнадцать", "восемнадцать", "девятнадцать"};
// Slots 0 and 1 are empty: triad skips a zero ten and takes 10 to 19 from kTeens.
const char *const kTens[] = {"",          "",           "двадцать",  "тридцать",    "сорок",
                             "пятьдесят", "шестьдесят", "семьдесят", "восемьдесят", "девяносто"};
const char *const kHundreds[] = {"",        "сто",      "двести",  "триста",    "четыреста",
                                 "пятьсот", "шестьсот", "семьсот", "восемьсот", "девятьсот"};

// The words of 1 … 999 appended to out.
void triad(int n, Gender gender, QStringList &out) {
    if (n / 100)
        out << QString::fromUtf8(kHundreds[n / 100]);
    const int rest = n % 100;
    // 10 to 19 are single words, so they end the group here. For 315 the rest is 15 and kTeens[5]
    // gives "пятнадцать"; going on would add a unit word as well.
    if (rest >= 10 && rest < 20) {
        out << QString::fromUtf8(kTeens[rest - 10]);
        return;
    }
    if (rest / 10)
        out << QString::fromUtf8(kTens[rest / 10]);
    const int unit = rest % 10;
    if (unit == 0)
        return;
    if (gender == Gender::Feminine && unit <= 2)
        out << QString::fromUtf8(kUnitsFeminine[unit]);
    else
        out << QString::fromUtf8(kUnitsMasculine[unit]);
}

// The gender belongs to the scale noun, not to the thing counted: "две тысячи" but "два миллиона".
struct Scale {
    qint64 value;
    Gender gender;
    const char *one;
    const char *few;
    const char *many;
};

// Up to the quintillions, so every qint64 is written; the money columns
// hold at most 9 999 999 999 999,99 (trillions).
const Scale kScales[] = {
    {1000000000000000000LL, Gender::Masculine, "квинтиллион", "квинтиллиона", "квинтиллионов"},
    {1000000000000000LL, Gender::Masculine, "квадриллион", "квадриллиона", "квадриллионов"},
    {1000000000000LL, Gender::Masculine, "триллион", "триллиона", "триллионов"},
    {1000000000LL, Gender::Masculine, "миллиард", "миллиарда", "миллиардов"},
    {1000000LL, Gender::Masculine, "миллион", "миллиона", "миллионов"},
    {1000LL, Gender::Feminine, "тысяча", "тысячи", "тысяч"},
};

} // namespace

QString pluralForm(qint64 n, const QString &one, const QString &few, const QString &many) {
    n = n < 0 ? -n : n;
    const qint64 lastTwo = n % 100;
    const qint64 last = n % 10;
    // Tested before the last digit, because 11 to 14 take the many form whatever they end in: 111
    // gives many, while 21 gives one and 22 gives few.
    if (lastTwo >= 11 && lastTwo <= 14)
        return many;
    if (last == 1)
        return one;
    if (last >= 2 && last <= 4)
        return few;
    return many;
}

QString numberInWords(qint64 n, Gender gender) {
    if (n == 0)
        return QStringLiteral("ноль");
    QStringList out;
    if (n < 0)
        out << QStringLiteral("минус");
    // The magnitude as unsigned: the smallest qint64 has no positive twin.
    const quint64 m = n < 0 ? quint64(0) - quint64(n) : quint64(n);
    for (const Scale &s : kScales) {
        // The division drops the lower groups and the remainder drops the higher ones: for 2 345
        // 000 the millions give 2 and the thousands 2345 % 1000 = 345. A zero group is skipped
        // with its noun, so 1 000 005 reads "один миллион пять".
        const int count = int((m / quint64(s.value)) % 1000);
        if (count == 0)
            continue;
        triad(count, s.gender, out);
        out << pluralForm(count, QString::fromUtf8(s.one), QString::fromUtf8(s.few), QString::fromUtf8(s.many));
    }
    // The last group has no scale noun, so it alone agrees with the caller's gender.
    const int units = int(m % 1000);
    if (units)
        triad(units, gender, out);
    return out.join(QLatin1Char(' '));
}

qint64 toKopecks(double roubles) {
    // Rounding, not truncation, absorbs the binary error of the product: 0.29 * 100 comes out just
    // below 29 and would otherwise lose a kopeck.
    const double kopecks = std::round(roubles * 100.0);
    // Beyond what a qint64 holds (or not a number) the conversion would be
    // undefined: refused instead.
    if (!std::isfinite(kopecks) || std::fabs(kopecks) >= 9.2e18)
        throw Error(QStringLiteral("Сумма %1 вне допустимых пределов").arg(roubles, 0, 'g', 17));
    return qint64(kopecks);
}

namespace {

// A currency's nouns: the whole units (after a number: one, few, many) and
// the hundredths.
struct CurrencyWords {
    const char *code;
    const char *one, *few, *many;
    const char *centOne, *centFew, *centMany;
};

// Roubles must stay first: amountInWords without a currency takes entry 0.
constexpr CurrencyWords kCurrencyWords[] = {
    {"RUB", "рубль", "рубля", "рублей", "копейка", "копейки", "копеек"},
    {"USD", "доллар США", "доллара США", "долларов США", "цент", "цента", "центов"},
    {"EUR", "евро", "евро", "евро", "евроцент", "евроцента", "евроцентов"},
};

QString inWords(double amount, const CurrencyWords &c) {
    const qint64 total = toKopecks(amount);
    // Negating cannot overflow, since toKopecks refuses magnitudes from 9.2e18 up. For -1234.05
    // the total is -123405, which splits into 1234 and 5.
    const qint64 absTotal = total < 0 ? -total : total;
    const qint64 whole = absTotal / 100;
    const int cents = int(absTotal % 100);
    // Every unit here is masculine ("один доллар", "один евро").
    QString words = numberInWords(whole, Gender::Masculine);
    // The sign is added here and not by numberInWords, because -0.50 has a whole part of 0 and
    // would lose it.
    if (total < 0)
        words = QStringLiteral("минус ") + words;
    // There is always a first letter, as zero is written "ноль". It is raised after the sign is
    // put in front, so a negative amount starts with "Минус".
    words[0] = words[0].toUpper();
    return QStringLiteral("%1 %2 %3 %4")
        .arg(words, pluralForm(whole, QString::fromUtf8(c.one), QString::fromUtf8(c.few), QString::fromUtf8(c.many)))
        .arg(cents, 2, 10, QLatin1Char('0'))
        .arg(pluralForm(cents, QString::fromUtf8(c.centOne), QString::fromUtf8(c.centFew),
                        QString::fromUtf8(c.centMany)));
}

} // namespace

QString amountInWords(double roubles) {
    return inWords(roubles, kCurrencyWords[0]);
}

QString amountInWords(double amount, const QString &currency) {
    const QString code = currency.trimmed().toUpper();
    // An empty currency and these spellings all count as roubles; "RUB" itself is found in the
    // table below and ends at the same entry.
    if (code.isEmpty() || code == QLatin1String("RUR") || code == QStringLiteral("РУБ") ||
        code == QStringLiteral("РУБ."))
        return amountInWords(amount);
    for (const CurrencyWords &c : kCurrencyWords)
        if (code == QLatin1String(c.code))
            return inWords(amount, c);
    return {};
}

} // namespace vd::bills
