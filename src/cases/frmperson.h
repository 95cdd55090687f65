#pragma once

#include "widgets/editordialog.h"

class QAction;
class QComboBox;

namespace vd {

class TDM;
namespace ui {
class DatasetModel;
}

// The party editor "Выбор лица": the status of the party ("Тип стороны", a
// drop-down of the three usual statuses that accepts typed text) and the
// person ("Сторона", a drop-down of every client and contact headed
// "Клиент", of which only a listed one can be chosen; the choice stores that
// person's GUID into ref_cliens). It edits qPerson's current record;
// "Закрыть и сохранить" stores it and ends with OK (1), a refused store keeps
// it open; closing it gives Cancel (2).
class TPersonFrm : public ui::EditorDialog {
    Q_OBJECT
public:
    explicit TPersonFrm(QWidget *parent = nullptr);

    void attach(TDM *dm);

    // "Закрыть и сохранить": commits the person, then the status, into
    // qPerson's current record, stores it; then OK.
    void dxBarButton1Click();

    // Writes the value being edited into the record. The person is written
    // only when the typed text names a listed person (otherwise the editor
    // goes back to the chosen one).
    void commitClient();
    void commitStatus();
    // Reads the current record's values into the editors.
    void loadRecord();

    QComboBox *statusEditor() const { return m_status; }
    QComboBox *clientEditor() const { return m_client; }
    QAction *saveAction() const { return m_save; }

protected:
    void prepare() override;
    bool commitTyped() override;
    Dataset *editedRecord() const override;

private:
    int clientRowOfText(const QString &text) const;
    int nameColumn() const;

    TDM *m_dm = nullptr;
    QAction *m_save = nullptr;
    QComboBox *m_status = nullptr;
    QComboBox *m_client = nullptr;
    ui::DatasetModel *m_clients = nullptr;
};

} // namespace vd
