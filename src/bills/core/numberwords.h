#pragma once

#include <QString>

namespace vd::bills {

// The grammatical gender of the counted noun: "один рубль", "одна тысяча",
// "одно" is never needed by the program.
enum class Gender { Masculine, Feminine };

// A whole number (any qint64, up to the quintillions) in Russian words, lower case, the
// units agreeing with the noun's gender: 21 -> "двадцать один",
// 2 000 -> "две тысячи", 0 -> "ноль".
QString numberInWords(qint64 n, Gender gender = Gender::Masculine);

// The form of a noun after a number: one ("рубль"), few ("рубля") or many
// ("рублей"), by the Russian rule for the number's last two digits.
QString pluralForm(qint64 n, const QString &one, const QString &few, const QString &many);

// An amount in roubles as an invoice writes it, first letter capital:
// 42500 -> "Сорок две тысячи пятьсот рублей 00 копеек". The amount is
// rounded to whole kopecks; a negative amount is written with "минус".
// Every amount a money column holds (to 9 999 999 999 999,99) is written;
// one beyond a qint64 of kopecks throws vd::Error.
QString amountInWords(double roubles);

// An amount in the bill's currency as an invoice writes it: roubles as
// amountInWords, US dollars "Одна тысяча долларов США 50 центов", euros
// "Сто евро 05 евроцентов"; empty for a currency it has no words for.
QString amountInWords(double amount, const QString &currency);

// The amount in whole kopecks, rounded half away from zero; throws vd::Error
// for an amount whose kopecks a qint64 cannot hold (or not a number).
qint64 toKopecks(double roubles);

} // namespace vd::bills
