#include "guard.h"

#include "data/error.h"
#include "widgets/dialogs.h"

#include <exception>

namespace vd {

bool guarded(QWidget *parent, const std::function<void()> &handler) {
    try {
        handler();
        return true;
    } catch (const Error &e) {
        ui::dlg::showError(parent, e.message());
    } catch (const std::exception &e) {
        ui::dlg::showError(parent, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ui::dlg::showError(parent, QStringLiteral("Unknown error"));
    }
    return false;
}

} // namespace vd
