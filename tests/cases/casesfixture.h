/*
 * Fills a test database with clients, cases, parties and tasks. Each add function inserts one row
 * by raw SQL under a new GUID and returns that GUID, so that a test can link rows and find them
 * again. Rows added before connect() are there when the data module opens; a row added later
 * stands for a change by another program, which the datasets see only after reading again.
 */
#pragma once

#include "support/dmfixture.h"

#include <QString>

// Helpers to arrange clients, cases, parties and tasks through the second
// connection before connecting.
struct CasesFixture : vdtest::DataModuleFixture {
    using DataModuleFixture::DataModuleFixture;

    QString addClient(const QString &name) {
        const QString guid = vd::newRecordGuid();
        db.raw().exec(QStringLiteral("insert into clients (GUID, NameClient, IsClient) values (?, ?, 1)"),
                      {guid, name});
        return guid;
    }
    // The names are optional; without them the case has a number but no plaintiff or respondent.
    QString addCase(const QString &numJobLayer, const QString &plaintiff = QString(),
                    const QString &respondent = QString()) {
        const QString guid = vd::newRecordGuid();
        db.raw().exec(QStringLiteral("insert into job_ex (GUID, NumJobLayer, PlaintiffName, RespondentName) "
                                     "values (?, ?, ?, ?)"),
                      {guid, numJobLayer, orNull(plaintiff), orNull(respondent)});
        return guid;
    }
    // An empty argument is passed through orNull(), so a party can lack a case, a client or a
    // status. Once addForeignKeys() has been called, the case and the client must be inserted
    // first.
    QString addParty(const QString &caseGuid, const QString &clientGuid, const QString &status) {
        const QString guid = vd::newRecordGuid();
        db.raw().exec(QStringLiteral("insert into cliens_ref_jobs (GUID, ref_job, ref_cliens, status) "
                                     "values (?, ?, ?, ?)"),
                      {guid, orNull(caseGuid), orNull(clientGuid), orNull(status)});
        return guid;
    }
    // Date and time are fixed, as the tests care only about which case the task belongs to.
    QString addTask(const QString &jobFer, const QString &type = QStringLiteral("Звонок"),
                    const QString &mark = QStringLiteral("Невыполнено")) {
        const QString guid = vd::newRecordGuid();
        db.raw().exec(QStringLiteral("insert into task (GUID, TaskDate, TaskTime, TaskType, TaskComplite, Job_fer) "
                                     "values (?, '2024-03-01', '10:30:00', ?, ?, ?)"),
                      {guid, type, mark, orNull(jobFer)});
        return guid;
    }

    // The file's own schema with foreign keys: parties refer to their case
    // and client, tasks to their case. Call before connect().
    void addForeignKeys() {
        // Both tables are dropped and created anew, which loses their rows, so call this before
        // addParty() and addTask() as well.
        auto &raw = db.raw();
        raw.exec(QStringLiteral("drop table cliens_ref_jobs"));
        raw.exec(QStringLiteral("create table cliens_ref_jobs (GUID VARCHAR(38) PRIMARY KEY, "
                                "ref_job VARCHAR(38) REFERENCES job_ex (GUID), "
                                "ref_cliens VARCHAR(38) REFERENCES clients (GUID), status VARCHAR(255))"));
        raw.exec(QStringLiteral("drop table task"));
        raw.exec(QStringLiteral("create table task (TaskDate DATE, TaskTime TIME, TaskType VARCHAR(255), "
                                "TaskComplite VARCHAR(255), GUID VARCHAR(38) PRIMARY KEY, "
                                "Job_fer VARCHAR(38) REFERENCES job_ex (GUID), TaskResult VARCHAR(255), "
                                "DateTimeCreate DATETIME, DateTimeEditing DATETIME)"));
    }
};
