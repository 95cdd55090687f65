#pragma once

namespace vd {
class Database;
}

namespace vd::documents {

// The four templates the demo practice ships with (written for it): an
// agreement for legal services, a claim, a motion to study the case file
// and a power of attorney, each a .docx with the case's placeholders, the
// declined forms of names and of the court where a sentence needs them.
void addDemoTemplates(Database &db);

} // namespace vd::documents
