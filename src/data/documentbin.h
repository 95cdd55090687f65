#pragma once

#include "documentstore.h"

// The documents' recycle bin and earlier versions, the kind a rename
// keeps, and the templates managed by name; over the tables of
// documentstore.h.
namespace vd::documents {

inline constexpr char kDeletedTable[] = "document_deleted";
inline constexpr char kVersionTable[] = "document_version";

// The recycle bin and the earlier versions (an upgrade step adds them after
// the documents' tables): true when the database has both; makes both.
bool hasBinAndVersions(Database &db);
void createBinAndVersionTables(Database &db);

// The name a rename of a document named `current` to `wanted` gives: the
// document keeps its kind, so its suffix stays what it was (a PDF is not
// renamed to .docx; its letters' case may change); a name typed without a
// suffix gets it; one with another suffix is refused. renameDocument()
// applies it.
QString keptKindName(const QString &current, const QString &wanted);

// deleteDocument() moves a document into the case's recycle bin, its
// content and earlier versions kept, until it is restored or the bin
// emptied. Each step is recorded in the history (a deletion, and an insert
// when restored).
struct DeletedDocument {
    DocumentInfo info;
    QDateTime deletedAt;
    QString deletedBy;
};
// The case's bin (every case's with an empty GUID), last deleted first.
std::vector<DeletedDocument> listDeleted(Database &db, const QString &caseGuid);
void restoreDeleted(Database &db, const QString &guid);
// Removes a document of the bin for good, with its content and versions.
void purgeDeleted(Database &db, const QString &guid);
// Empties the case's bin; returns how many documents went.
int emptyBin(Database &db, const QString &caseGuid);

// A document's earlier versions. Storing a new version keeps the current
// content as a version (its own GUID, its parts moved, not copied) and
// makes the new content the document's, under the same GUID and name.
struct DocumentVersion {
    QString guid;
    QString documentGuid;
    qint64 size = 0;
    QString sha256;
    QDateTime addedAt; // when this content was stored
    QString addedBy;
    QDateTime replacedAt; // when a newer one took its place
    QString replacedBy;
};
void storeNewVersion(Database &db, const QString &guid, const QString &path, const QString &text,
                     const Progress &progress = {});
// Newest first.
std::vector<DocumentVersion> listVersions(Database &db, const QString &guid);
// Makes an earlier version the document's content again; the content it
// replaces is kept as a version in turn, so nothing is lost.
void restoreVersion(Database &db, const QString &versionGuid);

// A template's name is what a person picks it by, so no two templates share
// one (compared without regard to case): addTemplate() and renameTemplate()
// refuse a name taken. Each change is recorded in the history.
//
// The template named `nameOrGuid` (its GUID, else its name); throws when
// there is none, or when a database from before names were kept apart holds
// two of that name.
TemplateInfo findTemplate(Database &db, const QString &nameOrGuid);
void renameTemplate(Database &db, const QString &guid, const QString &name);
// A new file for the template: the name stays, the file name and content
// are the new ones.
void replaceTemplate(Database &db, const QString &guid, const QString &fileName, const QByteArray &content);

} // namespace vd::documents
