#pragma once

#include "search/core/conflict.h"
#include "widgets/modaldialog.h"

#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace vd {

class Database;

// "Возможный конфликт интересов": the earlier cases in which the person
// stood against a client of the practice, each with its date, the statuses
// and the client. As a warning it asks "Продолжить" (OK, 1) or "Отмена"
// (Cancel, 2); as the report of "Проверить конфликты" it only closes.
class ConflictDialog : public ui::ModalDialog {
    Q_OBJECT
public:
    enum class Mode { Warning, Report };
    explicit ConflictDialog(QWidget *parent = nullptr);

    void setConflicts(Mode mode, const std::vector<search::Conflict> &conflicts);

    QTreeWidget *list() const { return m_list; }
    QPushButton *continueButton() const { return m_continue; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *closeButton() const { return m_close; }
    QLabel *message() const { return m_message; }

private:
    void fitColumns();

    QLabel *m_message = nullptr;
    QTreeWidget *m_list = nullptr;
    QPushButton *m_continue = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_close = nullptr;
};

namespace search {

// Asks before a party is stored: true when there is no possible conflict or
// the user chose "Продолжить".
bool confirmParty(QWidget *parent, Database &db, const QString &client, const QString &caseGuid, const QString &status);
// Asks before a new client is stored: true when there is no possible
// conflict or the user chose "Продолжить".
bool confirmClient(QWidget *parent, Database &db, const QString &name, const QString &guid);
// "Проверить конфликты": the check for every party of the case, as a list.
void reportCase(QWidget *parent, Database &db, const QString &caseGuid);

} // namespace search

} // namespace vd
