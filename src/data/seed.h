#pragma once

#include "sqlite.h"

#include <QDate>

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
} // namespace vd::seed
