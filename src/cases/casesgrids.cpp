/*
 * Defines the columns of the cases' grids and the text of the all-tasks grid's binding column.
 * Small helpers build three sorts of column: shown, hidden but open to the chooser, and key
 * columns kept out of sight. Each list function fixes one view name, which prefixes its columns'
 * names, and returns the columns in display order for addColumns(). The two hooks near the end
 * recognise the binding column by that combined name and take their words from bindingText(), so
 * painted and plain text agree.
 */
#include "casesgrids.h"

#include "cases/core/taskcore.h"
#include "casesicons.h"

namespace vd::cases {

namespace {

using ui::ColumnKind;
using ui::GridColumn;

// With visible false the column keeps its own caption and width, unlike one from hidden(), whose
// header is the field name.
GridColumn col(const QString &view, const QString &field, const QString &caption, int width, bool visible = true,
               ColumnKind kind = ColumnKind::Auto) {
    const GridColumn c = GridColumn::of(view, field, caption, width, kind);
    return visible ? c : c.hidden();
}

// A column shown only through the column chooser; its header is its name.
GridColumn hidden(const QString &view, const QString &field) {
    return GridColumn::of(view, field, field, 64).hidden();
}

// A key column: never shown, not offered in the chooser, no header.
GridColumn key(const QString &view, const QString &field) {
    return GridColumn::of(view, field, QString(), 64).key();
}

// Maps the two stored states to pictures: taskDone() gives the green flag and taskNotDone() the
// red. The map's keys must equal the values in the dataset; a value that is neither has no picture
// here.
GridColumn flags(const QString &view, const QString &caption, int width) {
    GridColumn c = col(view, QStringLiteral("TaskComplite"), caption, width, true, ColumnKind::Image);
    c.images.insert(taskDone(), casesIcon(kIconFlagGreen));
    c.images.insert(taskNotDone(), casesIcon(kIconFlagRed));
    return c;
}

} // namespace

std::vector<GridColumn> casesGridColumns() {
    const QString v = QStringLiteral("cxGridDBTableView3");
    std::vector<GridColumn> c;
    c.push_back(key(v, QStringLiteral("guid")));
    for (const char *f : {"ID_in_pellomir", "JudgementName", "JudgementAddress", "ID_in_tarnquist", "NumJob"})
        c.push_back(hidden(v, QString::fromLatin1(f)));
    c.push_back(col(v, QStringLiteral("NumJobLayer"), QStringLiteral("№ дела у юриста"), 51));
    c.push_back(col(v, QStringLiteral("Judge"), QStringLiteral("Судья"), 73));
    for (const char *f :
         {"JudgeFone", "JudgeRoom", "JudgeFloor", "JudgeAssistant", "JudgeAssistantFone", "JudgeAssistantRoom"})
        c.push_back(hidden(v, QString::fromLatin1(f)));
    c.push_back(col(v, QStringLiteral("ISK_date"), QStringLiteral("Дата подачи иска"), 43));
    c.push_back(col(v, QStringLiteral("ISK_sposob"), QStringLiteral("Способ подачи иска"), 62));
    c.push_back(col(v, QStringLiteral("ISK_WhoToSubmit"), QStringLiteral("Кто подал"), 95));
    c.push_back(col(v, QStringLiteral("ISK_SubmitResult"), QStringLiteral("Результат подачи"), 87));
    // The blank belongs to the field name and must stay for the field to be found; the column's
    // own name drops it and ends in ISK_taking.
    c.push_back(hidden(v, QStringLiteral("ISK_ taking")));
    c.push_back(col(v, QStringLiteral("DateAnnouncement"), QStringLiteral("Дата оглашения решения"), 78));
    c.push_back(col(v, QStringLiteral("DateAnnouncementEnd"), QStringLiteral("Дата вступления решения в силу"), 91));
    c.push_back(col(v, QStringLiteral("ResultCore"), QStringLiteral("Суть решения"), 110));
    for (const char *f :
         {"Appeal_IS", "Appeal_Who", "Appeal_Result", "Cassation_is", "Cassation_Who", "Cassation_Result",
          "ExecutiveList", "ExecutiveList_Date", "ExecutiveList_Num", "ExecutiveList_DateTaking", "Agreement",
          "Agreement_Who", "Agreement_SubmitDate", "Agreement_SignatureDate", "Agreement_Date", "Agreement_Sum"})
        c.push_back(hidden(v, QString::fromLatin1(f)));
    c.push_back(col(v, QStringLiteral("PlaintiffName"), QStringLiteral("Истец"), 101));
    c.push_back(col(v, QStringLiteral("RespondentName"), QStringLiteral("Ответчик"), 115));
    return c;
}

// Job_fer is a key column here and so stays out of sight; the all-tasks list shows the same field
// as its binding column.
std::vector<GridColumn> caseTasksGridColumns() {
    const QString v = QStringLiteral("cxGridDBTableView4");
    return {key(v, QStringLiteral("GUID")),
            flags(v, QStringLiteral("Выполнено/Невыполнено"), 70),
            col(v, QStringLiteral("TaskDate"), QStringLiteral("Дата"), 53, true, ColumnKind::Date),
            col(v, QStringLiteral("TaskTime"), QStringLiteral("Время"), 65, true, ColumnKind::Time),
            col(v, QStringLiteral("TaskType"), QStringLiteral("Тип задачи"), 213),
            col(v, QStringLiteral("TaskResult"), QStringLiteral("Результат задачи"), 505),
            key(v, QStringLiteral("Job_fer"))};
}

std::vector<GridColumn> allTasksGridColumns() {
    // The view name and Job_fer join to cxGrid7DBTableView1Job_fer, the value of
    // kAllTasksBindingColumn. Changing one side alone would leave both hooks without a match, and
    // the column would lose its special text.
    const QString v = QStringLiteral("cxGrid7DBTableView1");
    return {key(v, QStringLiteral("GUID")),
            flags(v, QStringLiteral("Выполнение"), 65),
            col(v, QStringLiteral("TaskDate"), QStringLiteral("Дата"), 109, true, ColumnKind::Date),
            col(v, QStringLiteral("TaskTime"), QStringLiteral("Время"), 137, true, ColumnKind::TimeHM),
            col(v, QStringLiteral("TaskType"), QStringLiteral("Задача"), 201),
            col(v, QStringLiteral("TaskResult"), QStringLiteral("Результат"), 204),
            col(v, QStringLiteral("Job_fer"), QStringLiteral("Привязка"), 64, true, ColumnKind::Text)};
}

std::vector<GridColumn> jobListGridColumns() {
    const QString v = QStringLiteral("cxGrid1DBTableView1");
    return {key(v, QStringLiteral("GUID")), col(v, QStringLiteral("NumJobLayer"), QStringLiteral("№ дела"), 71),
            col(v, QStringLiteral("JudgementName"), QStringLiteral("Суд"), 171),
            col(v, QStringLiteral("Judge"), QStringLiteral("Судья"), 165),
            col(v, QStringLiteral("ISK_date"), QStringLiteral("Дата иска"), 70, true, ColumnKind::Date)};
}

std::vector<GridColumn> partiesGridColumns() {
    const QString v = QStringLiteral("cxGrid6DBTableView1");
    // Made through col() so that its header is "Статус"; the hidden() helper would use the field
    // name instead.
    GridColumn status = col(v, QStringLiteral("status"), QStringLiteral("Статус"), 64, false);
    return {col(v, QStringLiteral("NameClient"), QStringLiteral("Лицо"), 237), status};
}

bool cxGrid7DBTableView1CustomDrawCell(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                                       const ui::GridColumn &column) {
    if (column.name != QLatin1String(kAllTasksBindingColumn))
        return false;
    // From here the cell is this function's alone: the true at the end stops the grid's own
    // drawing, so the background has to be filled before the text. save() and restore() keep the
    // font and pen from reaching whatever is painted next.
    painter->save();
    painter->fillRect(option.rect, option.backgroundBrush);
    painter->setFont(option.font);
    painter->setPen(option.palette.color(QPalette::Text));
    // The stored Job_fer, not the cell's display text (which is this text).
    painter->drawText(option.rect, 0, bindingText(index.data(Qt::EditRole)));
    painter->restore();
    return true;
}

// The value must be the stored Job_fer, as in the paint hook, because bindingText() derives the
// words from it and not from a text already shown.
QString allTasksDisplayText(const ui::GridColumn &column, const QVariant &value) {
    if (column.name != QLatin1String(kAllTasksBindingColumn))
        return {};
    return bindingText(value);
}

void addColumns(ui::DataGrid *grid, const std::vector<ui::GridColumn> &columns) {
    for (const ui::GridColumn &c : columns)
        grid->addColumn(c);
}

} // namespace vd::cases
