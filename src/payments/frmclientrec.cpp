/*
 * Lets the user fill in one client record through a grid of fields and a notes box, both bound to
 * the same dataset. The window neither inserts nor posts the record: addClient() inserts it first,
 * runs the window, and decides by its result what becomes of the row. Saving therefore only has to
 * move typed text into the record and report success.
 */
#include "frmclientrec.h"

#include "data/datamodule.h"
#include "widgets/dbmemo.h"
#include "widgets/dialogs.h"
#include "widgets/verticalgrid.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vd {

TClientRecFrm::TClientRecFrm(QWidget *parent) : ui::EditorDialog(parent, ui::ToolbarLook::Plain) {
    setObjectName(QStringLiteral("ClientRecFrm"));
    setWindowTitle(QStringLiteral("Добавление клиента"));
    setFixedSize(423, 252);
    QVBoxLayout *lay = column();

    addButton(
        QStringLiteral("dxBarButton1"), QStringLiteral("Закрыть и сохранить"), [this] { dxBarButton1Click(); },
        ui::saveIcon());
    addButton(QStringLiteral("dxBarButton2"), QStringLiteral("Отмена"), [this] { dxBarButton2Click(); });

    m_grid = new ui::VerticalGrid(this);
    m_grid->setObjectName(QStringLiteral("cxDBVerticalGrid1"));
    m_grid->setAccessibleName(QStringLiteral("Клиент"));
    m_grid->setFixedHeight(108);
    m_grid->setCaptionWidth(201);
    m_grid->addRow(ui::gridRow("cxDBVerticalGrid1NameClient", "Клиент (Ф.И.О или наименование)", "NameClient",
                               ui::EditorKind::Text));
    m_grid->addRow(ui::gridRow("cxDBVerticalGrid1DateConsult", "DateConsult", "DateConsult", ui::EditorKind::Date));
    m_grid->addRow(
        ui::gridRow("cxDBVerticalGrid1DateStop", "Дата окончания обслуживания", "DateStop", ui::EditorKind::Date));
    m_grid->addRow(
        ui::gridRow("cxDBVerticalGrid1DateTimeCreate", "DateTimeCreate", "DateTimeCreate", ui::EditorKind::Text));
    m_grid->addRow(
        ui::gridRow("cxDBVerticalGrid1DateTimeEditing", "DateTimeEditing", "DateTimeEditing", ui::EditorKind::Text));
    lay->addWidget(m_grid);

    m_heading = new QLabel(QStringLiteral(" Заметки"), this);
    m_heading->setObjectName(QStringLiteral("Panel1"));
    m_heading->setFixedHeight(27);
    m_heading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_heading->setFrameShape(QFrame::Panel);
    m_heading->setFrameShadow(QFrame::Raised);
    QFont bold = m_heading->font();
    bold.setBold(true);
    bold.setPixelSize(13);
    m_heading->setFont(bold);
    lay->addWidget(m_heading);

    m_memo = new ui::DbMemo(this);
    m_memo->setObjectName(QStringLiteral("cxDBMemo1"));
    m_memo->setAccessibleName(QStringLiteral("Заметки"));
    m_heading->setBuddy(m_memo);
    // The notes box alone has a stretch factor, so it takes the height that is left: of 252 pixels
    // the grid holds 108 and the heading 27, which leaves at most 117, less the other items and
    // spacing.
    lay->addWidget(m_memo, 1);
}

void TClientRecFrm::attach(TDM *dm) {
    m_dm = dm;
    // Grid and notes box must share one dataset, or the two halves would edit different rows;
    // without a data module both are given null.
    m_grid->setDataset(dm ? dm->qClients : nullptr);
    m_memo->bind(dm ? dm->qClients : nullptr, QStringLiteral("Notes"));
}

bool TClientRecFrm::commitTyped() {
    // Moving the focus ends the edit in progress; the explicit commits make
    // the same happen when the window has no keyboard focus to move.
    if (m_memo->hasFocus())
        m_grid->setFocus();
    else
        m_memo->setFocus();
    m_memo->commit();
    // The result speaks for the grid only; the notes are committed before it and do not affect the
    // returned value.
    return m_grid->commitEditor();
}

void TClientRecFrm::dxBarButton1Click() {
    // The row has to be still pending when the window closes, because addClient() sets IsClient on
    // it before posting.
    storeAndClose();
}

void TClientRecFrm::dxBarButton2Click() {
    // Nothing typed is committed on this path; addClient() returns early and its PendingEdit
    // cancels the new row.
    done(2);
}

} // namespace vd
