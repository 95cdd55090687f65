#include "guard.h"

#include "data/engine.h"
#include "data/error.h"
#include "data/writeconflict.h"
#include "widgets/dialogs.h"
#include "widgets/serverdialogs.h"

#include <QScopeGuard>

#include <exception>

namespace vd {

namespace {
std::function<QString()> &rightsRefusedHandler() {
    static std::function<QString()> handler;
    return handler;
}
} // namespace

void setRightsRefusedHandler(std::function<QString()> handler) {
    rightsRefusedHandler() = std::move(handler);
}

bool guarded(QWidget *parent, const std::function<void()> &handler) {
    // The server's questions (another workstation's change, a password) are
    // asked where the data layer meets them, through these dialogs.
    ui::installServerDialogs();
    for (;;) {
        try {
            handler();
            return true;
        } catch (const EditContinuesError &) {
            // The user chose to go on editing; the edit is open as it was.
        } catch (const ConnectionLostError &e) {
            // Nothing of the command was done and what was typed is still in
            // its editor: "Повторить" runs the command again on a new
            // connection.
            if (ui::ConnectionLostDialog(e.message(), e.serverMessage(), parent).askRetry())
                continue;
        } catch (const InsufficientRightsError &e) {
            // The server refused: nothing of the command was written. One
            // message says so, and the commands follow the role as it is now.
            // A refusal with its own reason says it; a refused read wrote
            // nothing since nothing was to be written.
            QString text =
                dynamic_cast<const ReasonedRefusalError *>(&e) ? e.message()
                : dynamic_cast<const ReadRefusedError *>(&e)
                    ? QStringLiteral("Недостаточно прав: сервер отказал в чтении этих данных.")
                    : QStringLiteral("Недостаточно прав: сервер отказал в этом действии, ничего не записано.");
            // The handler reads the role again; a refusal met there is not
            // asked about again.
            static bool asking = false;
            QString changed;
            if (!asking && rightsRefusedHandler()) {
                asking = true;
                const auto done = qScopeGuard([] { asking = false; });
                changed = rightsRefusedHandler()();
            }
            if (!changed.isEmpty())
                text += QStringLiteral("\n\n") + changed;
            ui::dlg::showError(parent, text);
        } catch (const Error &e) {
            ui::dlg::showError(parent, e.message());
        } catch (const std::exception &e) {
            ui::dlg::showError(parent, QString::fromLocal8Bit(e.what()));
        } catch (...) {
            ui::dlg::showError(parent, QStringLiteral("Unknown error"));
        }
        return false;
    }
}

} // namespace vd
