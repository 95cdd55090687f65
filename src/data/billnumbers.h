#pragma once

#include <QString>

namespace vd {

class Database;

// Invoice numbers. Every bill carries its own number in bills."BillNumber",
// given once as it is first stored and never given again: the last number
// handed out is kept in the one row of table bill_numbers, so a deleted
// bill's number is not reused. On a server the number is taken by an update
// of that row, which the server serialises, so two workstations never get the
// same one; a unique index on the column backs both engines.
namespace billnumbers {

inline constexpr const char *kColumn = "BillNumber";

// True when the database has the column and the counter (the upgrade step).
bool available(Database &db);
// The upgrade step: adds the column, numbers the bills already there (on a
// file by their row number, which is what their invoices printed; on a
// server in the order of their dates and creation), makes the unique index
// and the counter, set to the highest number given.
void create(Database &db);
// The next number, taken for good (a bill that then fails to be stored
// leaves a gap, never a repeat). Never below the highest number stored.
qint64 take(Database &db);
// The last number handed out, and raising it (a copy of the tables).
qint64 last(Database &db);
void raiseTo(Database &db, qint64 number);

} // namespace billnumbers
} // namespace vd
