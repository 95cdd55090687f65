/*
 * Puts the reports menu on the host's menu bar and disables it for a person without the right to
 * payments. install() has to run first, as applyRights() uses the host it stores.
 */
#include "reportsfeature.h"

#include "data/datamodule.h"
#include "reports/reportsmenu.h"

#include <QAction>

namespace vd {

void ReportsFeature::install(ui::FeatureHost &host) {
    m_host = &host;
    // Between "Задачи" and "Сервис" on the bar.
    QMenu *menu = host.addMenu({QStringLiteral("Отчёты"),
                                QStringLiteral("ReportsMenu"),
                                QStringLiteral("ReportsMenuItem"),
                                QString(),
                                60,
                                {}});
    // The data module is looked up when an item is triggered, so one attached after install() is
    // found.
    reports::fillReportsMenu(
        menu, host.window(), [this] { return m_dm ? &m_dm->Con() : nullptr; }, [this] { return m_dm; });
}

void ReportsFeature::applyRights(const people::Person *person) {
    if (QAction *reports = m_host->action(QStringLiteral("ReportsMenuItem")))
        reports->setEnabled(ui::allows(person, people::Right::Payments));
}

} // namespace vd
