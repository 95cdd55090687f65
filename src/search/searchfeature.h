#pragma once

#include "widgets/feature.h"

#include <functional>

namespace vd {

class SearchBox;
namespace search {
struct Hit;
}

// The search box of the toolbar (Ctrl+F) and the opening of what it finds
// on its page; the conflict-of-interest checks hooked into adding parties
// and clients, and "Проверить конфликты" in the menu "Дело".
class SearchFeature : public ui::Feature {
public:
    // editCase: the case editor over the current case (the cases' command);
    // showDocuments: the current case's documents put in front (the cases
    // page's panel).
    SearchFeature(std::function<void()> editCase, std::function<void()> showDocuments);

    void install(ui::FeatureHost &host) override;
    void attach(TDM *dm) override;
    void applyRights(const people::Person *person) override;

    SearchBox *searchBox() const { return m_searchBox; }
    // Opens a found record on its page (a case in its editor), with the
    // page-change rules of any page change.
    void openSearchHit(const search::Hit &hit);

    void searchClick();         // Ctrl+F: to the search box
    void checkConflictsClick(); // "Проверить конфликты": every party of the current case

private:
    void installConflictChecks();

    std::function<void()> m_editCase;
    std::function<void()> m_showDocuments;
    ui::FeatureHost *m_host = nullptr;
    TDM *m_dm = nullptr;
    SearchBox *m_searchBox = nullptr;
};

} // namespace vd
