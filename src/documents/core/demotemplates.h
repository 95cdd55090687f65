#pragma once

namespace vd {
class Database;
}

namespace vd::documents {

// The three templates the demo practice ships with (written for it): an
// agreement for legal services, a motion to study the case file and a power
// of attorney, each a .docx with the case's placeholders.
void addDemoTemplates(Database &db);

} // namespace vd::documents
