#pragma once

#include "database.h"

#include <QDate>

#include <functional>

namespace vd::seed {
// Creates the eight tables.
void createSchema(vd::Database &db);
// A small, believable practice: lawyers, clients and contacts, cases with
// parties, tasks and about two hundred payments over the last two years.
void fillDemo(vd::Database &db, QDate today);
// N payments spread over ten years and twenty lawyers, for benchmarks.
void fillGenerated(vd::Database &db, qint64 payments, QDate today);
// N clients and contacts (people and companies) and M cases with a plaintiff
// and a respondent each, for benchmarks.
void fillGeneratedPeople(vd::Database &db, qint64 clients, qint64 cases, QDate today);

// What a new database is given by `vendrake-db create` and `generate`.
struct Contents {
    QDate today;
    bool demo = false;
    qint64 payments = -1; // generated payments; none when negative
    qint64 clients = 0;   // generated clients and contacts
    qint64 cases = 0;     // generated cases
    // What the features add last, once every upgrade step made its tables
    // (the demo practice's document templates); none when empty.
    std::function<void(vd::Database &)> finish = {};
};
// Builds a new database inside the caller's transaction as the tool does:
// the tables, the rows asked for, then every upgrade step (the history and
// the search index after the rows, so the index is filled in one pass),
// then `finish`.
void buildDatabase(vd::Database &db, const Contents &contents);
} // namespace vd::seed
