/*
 * Creates a new database and fills it, on request, with a small demo practice or with bulk
 * generated rows. buildDatabase sets the order: tables and change triggers first, then the
 * contents, then the upgrade steps not yet applied, and a final callback. The demo comes from
 * constant tables that refer to each other by position, and its dates are counted back from a
 * given day. One random generator is passed through the demo's inserts, so an added or removed
 * draw changes what later ones produce. Payments and bills carry the names of clients and lawyers,
 * while parties and tasks are linked by GUID.
 */
#include "seed.h"

#include "schema.h"
#include "storage.h"
#include "upgrade.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace vd::seed {

using vd::Database;

namespace {

// The first entry must stay the paid status: insertPayments picks it by index for most payments.
const QStringList kStatuses = {QStringLiteral("Оплачено"), QStringLiteral("Не оплачено"),
                               QStringLiteral("Частично оплачено"), QStringLiteral("Ожидает оплаты"),
                               QStringLiteral("Возвращено")};
const QStringList kDocTypes = {QStringLiteral("Платежное поручение"), QStringLiteral("Приходный кассовый ордер"),
                               QStringLiteral("Квитанция"), QStringLiteral("Наличные"),
                               QStringLiteral("Банковская карта")};
// Shared by the demo and the generated payments. Its size is the divisor of a random draw, so a
// longer or shorter list changes which subjects the same seed gives.
const QStringList kSubjects = {
    QStringLiteral("Консультация"),
    QStringLiteral("Составление искового заявления"),
    QStringLiteral("Представительство в суде первой инстанции"),
    QStringLiteral("Подготовка апелляционной жалобы"),
    QStringLiteral("Абонентское юридическое обслуживание"),
    QStringLiteral("Правовая экспертиза договора"),
    QStringLiteral("Составление претензии"),
    QStringLiteral("Сопровождение исполнительного производства"),
    QStringLiteral("Регистрация ООО"),
    QStringLiteral("Представительство в арбитражном суде"),
};

// The demo practice, table by table. Dates are days before the day the
// database is made, so the demo always looks current.

struct Lawyer {
    QString name, notes;
};
// Position matters: Bill::lawyer is an index into this list, and fillDemo deals the cases out to
// the lawyers in this order.
const std::vector<Lawyer> kLawyers = {
    {QStringLiteral("Иванова Мария Сергеевна"), QStringLiteral("Гражданские и семейные споры")},
    {QStringLiteral("Петров Алексей Викторович"), QStringLiteral("Арбитраж, корпоративное право")},
    {QStringLiteral("Смирнов Дмитрий Олегович"), QStringLiteral("Уголовная защита, административные дела")},
};

// Clients, and contacts that are no clients (parties on the other side,
// courts' third parties).
struct Client {
    QString name, notes;
    bool isClient;
    // startDaysAgo becomes DateConsult for clients only; a contact has 0 here and gets no
    // consultation date.
    int startDaysAgo, stopDaysAgo; // stop < 0: still served
};
// Case::parties and Bill::client point here by index, so a new entry belongs at the end. One put
// in the middle would silently shift the parties and payers after it.
const std::vector<Client> kClients = {
    {QStringLiteral("Кузнецов Игорь Петрович"), QStringLiteral("Раздел имущества"), true, 700, -1},
    {QStringLiteral("ООО «Северный ветер»"), QStringLiteral("Поставка оборудования, долг контрагента"), true, 650, -1},
    {QStringLiteral("Соколова Анна Викторовна"), QStringLiteral("Защита прав потребителя"), true, 540, 300},
    {QStringLiteral("ИП Морозов Сергей Андреевич"), QStringLiteral("Абонентское обслуживание"), true, 600, -1},
    {QStringLiteral("АО «Речной порт»"), QStringLiteral("Трудовые споры"), true, 480, -1},
    {QStringLiteral("Волкова Елена Николаевна"), QStringLiteral("Наследство"), true, 420, 120},
    {QStringLiteral("Лебедев Павел Игоревич"), QStringLiteral("ДТП, страховое возмещение"), true, 390, -1},
    {QStringLiteral("ООО «СтройИнвест»"), QStringLiteral("Подряд, взыскание неустойки"), true, 360, -1},
    {QStringLiteral("Новикова Ольга Дмитриевна"), QStringLiteral("Алименты"), true, 200, -1},
    {QStringLiteral("Фёдоров Артём Юрьевич"), QStringLiteral("Банкротство физического лица"), true, 150, -1},
    {QStringLiteral("ООО «ТрансЛогистик»"), QStringLiteral("Ответчик по делу ООО «Северный ветер»"), false, 0, -1},
    {QStringLiteral("Кузнецова Светлана Ивановна"), QStringLiteral("Ответчик по делу о разделе имущества"), false, 0,
     -1},
    {QStringLiteral("ПАО «Страховая группа Надёжность»"), QStringLiteral("Страховщик"), false, 0, -1},
    {QStringLiteral("Администрация Центрального района"), QStringLiteral("Третье лицо"), false, 0, -1},
    {QStringLiteral("Государственная инспекция труда"), QStringLiteral("Третье лицо"), false, 0, -1},
    {QStringLiteral("Морозова Татьяна Львовна"), QStringLiteral("Контакт: бухгалтер ИП Морозова"), false, 0, -1},
};

// These three go into the parties' status column, and mainParties compares against the first two,
// so kCases must use the constants and not its own spelling.
const QString kPlaintiff = QStringLiteral("Истец");
const QString kRespondent = QStringLiteral("Ответчик");
const QString kThirdParty = QStringLiteral("Третье лицо");

struct Case {
    // An empty resultCore means no result yet and is stored as an empty QVariant.
    QString numLawyer, court, address, numCourt, judge, sposob, who, result, core, resultCore;
    int filedDaysAgo;
    double price, duty;
    // parties: an index into kClients and the party's status
    std::vector<std::pair<int, QString>> parties;
    // Also sets the end of the announcement, 30 days later: 180 gives a start 180 days ago and an
    // end 150 days ago.
    int announcedDaysAgo; // < 0: not yet
};
// The order decides who leads a case, since fillDemo assigns lawyers by the case's position. The
// party indexes must stay within kClients; they are used without a range check.
const std::vector<Case> kCases = {
    {QStringLiteral("Ю-01/24"),
     QStringLiteral("Центральный районный суд г. Новоградска"),
     QStringLiteral("ул. Ленина, 12"),
     QStringLiteral("2-1456/2024"),
     QStringLiteral("Алексеева Н. В."),
     QStringLiteral("Лично в канцелярию"),
     QStringLiteral("Иванова М. С."),
     QStringLiteral("Принят к производству"),
     QStringLiteral("Раздел совместно нажитого имущества супругов"),
     QStringLiteral("Иск удовлетворён частично"),
     420,
     3200000,
     24200,
     {{0, kPlaintiff}, {11, kRespondent}},
     180},
    {QStringLiteral("Ю-02/24"),
     QStringLiteral("Арбитражный суд Новоградской области"),
     QStringLiteral("пр. Мира, 3"),
     QStringLiteral("А40-77812/2024"),
     QStringLiteral("Громов К. А."),
     QStringLiteral("Через систему «Мой арбитр»"),
     QStringLiteral("Петров А. В."),
     QStringLiteral("Принят к производству"),
     QStringLiteral("Взыскание задолженности по договору поставки"),
     QString(),
     300,
     1875000,
     31750,
     {{1, kPlaintiff}, {10, kRespondent}},
     -1},
    {QStringLiteral("Ю-03/24"),
     QStringLiteral("Мировой судья судебного участка № 5"),
     QStringLiteral("ул. Садовая, 41"),
     QStringLiteral("2-845/2024"),
     QStringLiteral("Белова И. Г."),
     QStringLiteral("Почтой"),
     QStringLiteral("Иванова М. С."),
     QStringLiteral("Принят"),
     QStringLiteral("Взыскание алиментов на несовершеннолетнего ребёнка"),
     QStringLiteral("Иск удовлетворён"),
     200,
     0,
     0,
     {{8, kPlaintiff}},
     90},
    {QStringLiteral("Ю-04/25"),
     QStringLiteral("Ленинский районный суд г. Новоградска"),
     QStringLiteral("ул. Кирова, 8"),
     QStringLiteral("2-312/2025"),
     QStringLiteral("Сидоров П. П."),
     QStringLiteral("Лично в канцелярию"),
     QStringLiteral("Смирнов Д. О."),
     QStringLiteral("Оставлен без движения"),
     QStringLiteral("Взыскание страхового возмещения по ОСАГО"),
     QString(),
     120,
     412000,
     7320,
     {{6, kPlaintiff}, {12, kRespondent}, {13, kThirdParty}},
     -1},
    {QStringLiteral("Ю-05/25"),
     QStringLiteral("Арбитражный суд Новоградской области"),
     QStringLiteral("пр. Мира, 3"),
     QStringLiteral("А40-10233/2025"),
     QStringLiteral("Громов К. А."),
     QStringLiteral("Через систему «Мой арбитр»"),
     QStringLiteral("Петров А. В."),
     QStringLiteral("Принят к производству"),
     QStringLiteral("Взыскание неустойки по договору подряда"),
     QString(),
     60,
     980000,
     22600,
     {{7, kPlaintiff}, {10, kRespondent}, {13, kThirdParty}},
     -1},
    {QStringLiteral("Ю-06/25"),
     QStringLiteral("Октябрьский районный суд г. Новоградска"),
     QStringLiteral("ул. Пушкина, 25"),
     QStringLiteral("2-77/2025"),
     QStringLiteral("Орлова Е. А."),
     QStringLiteral("Лично в канцелярию"),
     QStringLiteral("Смирнов Д. О."),
     QStringLiteral("Принят к производству"),
     QStringLiteral("Восстановление на работе, оплата вынужденного прогула"),
     QString(),
     30,
     250000,
     0,
     {{14, kThirdParty}, {4, kRespondent}},
     -1},
};

const QStringList kTaskTypes = {
    QStringLiteral("Судебное заседание"),
    QStringLiteral("Подать ходатайство об истребовании доказательств"),
    QStringLiteral("Ознакомиться с материалами дела"),
    QStringLiteral("Встреча с клиентом"),
    QStringLiteral("Подготовить отзыв на иск"),
    QStringLiteral("Получить исполнительный лист"),
    QStringLiteral("Направить претензию контрагенту"),
    QStringLiteral("Оплатить госпошлину"),
    QStringLiteral("Подготовить апелляционную жалобу"),
};
// The empty entry lets a finished task have no result, on average one in four.
const QStringList kTaskResults = {QStringLiteral("Заседание отложено"), QStringLiteral("Документы поданы"),
                                  QStringLiteral("Клиент уведомлён"), QString()};
constexpr int kDemoTasks = 25;
constexpr int kDemoPayments = 200;

// Gives the stored text for day d at h:m with zero seconds.
QString stamp(QDate d, int h, int m) {
    return vd::formatStoredDateTime(vd::makeDateTime(d, QTime(h, m, 0)));
}

// Returns a QVariant so that callers can write "date or nothing" as one conditional, with
// QVariant() as the other branch.
QVariant date(QDate d) {
    return vd::formatStoredDate(d);
}

// The random choices below are drawn in a fixed order from one seeded
// generator, so every demo database made on the same day is the same.
using Random = std::mt19937;

// Takes one draw. The list must not be empty, as its size is the divisor, and it must outlive the
// returned reference, which points into it.
const QString &pick(Random &rng, const QStringList &l) {
    return l[int(rng() % uint32_t(l.size()))];
}

void insertLawyers(Database &db, QDate today) {
    // Takes no random draws; the lawyers share the same creation and editing times.
    for (const Lawyer &l : kLawyers)
        db.exec(QStringLiteral("INSERT INTO \"lawyers\" (\"GUID\", \"NameLawyer\", \"Notes\", \"DateTimeCreate\", "
                               "\"DateTimeEditing\") "
                               "VALUES (?, ?, ?, ?, ?)"),
                {vd::newRecordGuid(), l.name, l.notes, stamp(today.addYears(-3), 10, 0),
                 stamp(today.addMonths(-2), 12, 30)});
}

// Returns the clients' GUIDs in kClients order.
QStringList insertClients(Database &db, QDate today) {
    // The returned list runs parallel to kClients, which is what lets a party's index find both
    // the name and the GUID.
    QStringList guids;
    for (const Client &c : kClients) {
        const QString g = vd::newRecordGuid();
        guids << g;
        // DateStop is set from 0 days upwards, so 0 would mean "stopped today" and -1 leaves it
        // empty. The creation time lies one day before the first consultation: 700 days ago for
        // the consultation gives 701 for the record.
        db.exec(QStringLiteral("INSERT INTO \"clients\" (\"GUID\", \"DateStop\", \"DateTimeCreate\", "
                               "\"DateTimeEditing\", \"NameClient\", \"Notes\", "
                               "\"DateConsult\", \"IsClient\") VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                {g, c.stopDaysAgo >= 0 ? date(today.addDays(-c.stopDaysAgo)) : QVariant(),
                 stamp(today.addDays(-c.startDaysAgo - 1), 9, 15), stamp(today.addDays(-30), 16, 40), c.name, c.notes,
                 c.isClient ? date(today.addDays(-c.startDaysAgo)) : QVariant(), c.isClient ? 1 : 0});
    }
    return guids;
}

// The case's first plaintiff and first respondent by name.
std::pair<QString, QString> mainParties(const Case &c) {
    // Later parties of the same status are ignored, and a missing side leaves its name empty. The
    // case with parties {14, third party} and {4, respondent} gives an empty plaintiff and the
    // name of client 4 as respondent.
    QString plaintiffName, respondentName;
    for (const auto &[ci, st] : c.parties) {
        if (st == kPlaintiff && plaintiffName.isEmpty())
            plaintiffName = kClients[size_t(ci)].name;
        if (st == kRespondent && respondentName.isEmpty())
            respondentName = kClients[size_t(ci)].name;
    }
    return {plaintiffName, respondentName};
}

// Inserts the cases with their parties; returns the cases' GUIDs.
QStringList insertCases(Database &db, QDate today, const QStringList &clientGuids, Random &rng) {
    // Collected in kCases order, which fillDemo relies on when it assigns lawyers by position.
    QStringList guids;
    for (const Case &c : kCases) {
        const QString g = vd::newRecordGuid();
        guids << g;
        const auto [plaintiffName, respondentName] = mainParties(c);
        // The case's other early dates hang on this one. Filed 420 days ago means taken on 413
        // days ago and agreed on 434 days ago.
        const QDate filed = today.addDays(-c.filedDaysAgo);
        // The values are matched to the columns by position, so a column added to the text needs
        // its value at the same place in the list. A case takes six draws: room 100 to 399, floor
        // 1 to 5, three parts of the phone number, and an agreement sum from 30000 to 75000 in
        // steps of 5000. The elements of a braced list are evaluated left to right, so moving a
        // value that draws changes the random results.
        db.exec(QStringLiteral("INSERT INTO \"job_ex\" (\"GUID\", \"NumJobLayer\", \"JudgementName\", "
                               "\"JudgementAddress\", \"NumJob\", \"Judge\", \"JudgeRoom\", "
                               "\"JudgeFloor\", \"JudgeFone\", \"ISK_sposob\", \"ISK_WhoToSubmit\", "
                               "\"ISK_SubmitResult\", \"ISK_date\", \"ISK_ taking\", "
                               "\"ISK_Core\", \"ResultCore\", \"ISK_Summ\", \"ISK_GosPoshlina\", \"DateAnnouncement\", "
                               "\"DateAnnouncementEnd\", "
                               "\"PlaintiffName\", \"RespondentName\", \"Agreement_Date\", \"Agreement_Sum\", "
                               "\"Agreement_Who\", \"DateTimeCreate\", "
                               "\"DateTimeEditing\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                               "?, ?, ?, ?, ?, ?, "
                               "?, ?)"),
                {g,
                 c.numLawyer,
                 c.court,
                 c.address,
                 c.numCourt,
                 c.judge,
                 QString::number(100 + int(rng() % 300)),
                 QString::number(1 + int(rng() % 5)),
                 QStringLiteral("+7 (8452) %1-%2-%3")
                     .arg(200 + int(rng() % 700))
                     .arg(10 + int(rng() % 89))
                     .arg(10 + int(rng() % 89)),
                 c.sposob,
                 c.who,
                 c.result,
                 date(filed),
                 date(filed.addDays(7)),
                 c.core,
                 c.resultCore.isEmpty() ? QVariant() : QVariant(c.resultCore),
                 c.price,
                 c.duty,
                 c.announcedDaysAgo >= 0 ? date(today.addDays(-c.announcedDaysAgo)) : QVariant(),
                 c.announcedDaysAgo >= 0 ? date(today.addDays(-c.announcedDaysAgo + 30)) : QVariant(),
                 plaintiffName,
                 respondentName,
                 date(filed.addDays(-14)),
                 30000.0 + 5000.0 * int(rng() % 10),
                 c.who,
                 stamp(filed.addDays(-14), 11, 0),
                 stamp(today.addDays(-3), 15, 20)});
        // Runs after the case's own row because each link carries its GUID. The names of the main
        // parties are already in that row as text; these rows add the links to the client records,
        // third parties included.
        for (const auto &[ci, st] : c.parties)
            db.exec(QStringLiteral("INSERT INTO \"cliens_ref_jobs\" (\"GUID\", \"ref_job\", \"ref_cliens\", "
                                   "\"status\") VALUES (?, ?, ?, ?)"),
                    {vd::newRecordGuid(), g, clientGuids[ci], st});
    }
    return guids;
}

// Tasks within two months either side of today; every fourth is free, most
// past ones are done.
void insertTasks(Database &db, QDate today, const QStringList &caseGuids, Random &rng) {
    for (int i = 0; i < kDemoTasks; ++i) {
        // Ranges from -60 to 59, so 0, today, counts as not past and such a task stays open.
        const int dayOffset = int(rng() % 120) - 60;
        const QDate d = today.addDays(dayOffset);
        // Starts fall on a quarter hour from 9:00 to 17:45.
        const QTime t(9 + int(rng() % 9), (rng() % 4) * 15, 0);
        // True for i = 3, 7, 11, 15, 19 and 23, which makes 6 of the 25 tasks free.
        const bool free = i % 4 == 3;
        // About four past tasks in five are done. The draw happens only for a past task, because
        // && stops at a false left side, so the number of draws differs from task to task.
        const bool done = dayOffset < 0 && (rng() % 5 != 0);
        // A free task skips the draw for a case and an open one the draw for a result. caseGuids
        // must not be empty, since its size is the divisor. The creation and editing times are set
        // relative to the task's day, 10 days and 1 day before it, not to today.
        db.exec(QStringLiteral("INSERT INTO \"task\" (\"GUID\", \"TaskDate\", \"TaskTime\", \"TaskType\", "
                               "\"TaskComplite\", \"Job_fer\", \"TaskResult\", "
                               "\"DateTimeCreate\", \"DateTimeEditing\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {vd::newRecordGuid(), date(d), vd::formatStoredTime(t), pick(rng, kTaskTypes),
                 done ? QStringLiteral("Выполнено") : QStringLiteral("Невыполнено"),
                 free ? QString() : caseGuids[int(rng() % uint32_t(caseGuids.size()))],
                 done ? pick(rng, kTaskResults) : QString(), stamp(d.addDays(-10), 10, 0),
                 stamp(d.addDays(-1), 18, 5)});
    }
}

// Payments over the last two years from the clients to the lawyers, most of
// them paid.
void insertPayments(Database &db, QDate today, Random &rng) {
    // Payments store names, not GUIDs, so the two lists built here hold the names as they stand in
    // the lawyers' and clients' rows.
    QStringList lawyers;
    for (const Lawyer &l : kLawyers)
        lawyers << l.name;
    QStringList payers;
    // Contacts are left out, which leaves 10 of the 16 entries as payers.
    for (const Client &c : kClients)
        if (c.isClient)
            payers << c.name;
    for (int i = 0; i < kDemoPayments; ++i) {
        // From today back to 729 days ago, never in the future.
        const QDate d = today.addDays(-int(rng() % 730));
        // Between 3000 and 62500 in steps of 500: at most 1000 * (3 + 59), plus 500 in about half
        // of the cases.
        const double sum = 1000.0 * (3 + int(rng() % 60)) + (rng() % 2 ? 500.0 : 0.0);
        // The first draw gives the paid status in 7 cases of 10. The other 3 pick from the whole
        // list, where one status in five is paid again, so about 76 in 100 payments end up paid.
        const QString status = (rng() % 10 < 7) ? kStatuses[0] : pick(rng, kStatuses);
        // Every seventh payment has a bill number in its notes: i = 0, 7, 14 give 100, 107, 114,
        // up to 296 for i = 196.
        db.exec(
            QStringLiteral("INSERT INTO \"main\" (\"GUID\", \"Notes\", \"ClientPayment\", \"SubjectPayment\", "
                           "\"Lawyer\", \"DatePayment\", "
                           "\"TypePayment\", \"SummaPayment\", \"StatusPayment\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {vd::newRecordGuid(), (i % 7 == 0) ? QStringLiteral("Счёт № %1").arg(100 + i) : QString(),
             pick(rng, payers), pick(rng, kSubjects), pick(rng, lawyers), date(d), pick(rng, kDocTypes), sum, status});
    }
}

// A dozen bills of the last five months: monthly retainers and single jobs,
// most paid, some waiting, one paid in part.
void insertBills(Database &db, QDate today) {
    // A bill is a lawyer's (the column of a later upgrade step, made here so
    // the demo fills it).
    addBillLawyer(db);
    // The texts are plain char literals and are converted with fromUtf8 on insertion, so the
    // source must be stored as UTF-8.
    struct Bill {
        int client; // index into kClients
        int lawyer; // index into kLawyers
        const char *subject;
        int monthsAgo;
        double sum;
        const char *status;
        const char *payment;
    };
    // Fixed rows without random draws. The indexes are not range-checked, so they must stay valid
    // when kClients or kLawyers changes.
    const Bill bills[] = {
        {3, 0, "Абонентское юридическое обслуживание", 4, 25000, "Выставлен", "Оплачено"},
        {3, 0, "Абонентское юридическое обслуживание", 3, 25000, "Выставлен", "Оплачено"},
        {3, 0, "Абонентское юридическое обслуживание", 2, 25000, "Выставлен", "Оплачено"},
        {3, 0, "Абонентское юридическое обслуживание", 1, 25000, "Отправлен клиенту", "Не оплачено"},
        {1, 1, "Представительство в арбитражном суде", 4, 120000, "Выставлен", "Оплачено"},
        {1, 1, "Подготовка претензии контрагенту", 2, 15000, "Выставлен", "Частично оплачено"},
        {4, 0, "Консультация по трудовому спору", 3, 8500, "Выставлен", "Оплачено"},
        {7, 1, "Взыскание неустойки по договору подряда", 2, 60000, "Просрочен", "Не оплачено"},
        {0, 0, "Составление искового заявления о разделе имущества", 1, 12000, "Выставлен", "Оплачено"},
        {9, 1, "Сопровождение процедуры банкротства", 1, 42500, "Отправлен клиенту", "Не оплачено"},
        {6, 2, "Досудебное урегулирование со страховщиком", 0, 18000, "Черновик", "Не оплачено"},
        {8, 0, "Консультация по алиментам", 0, 3500, "Выставлен", "Не оплачено"},
    };
    for (const Bill &b : bills) {
        // Going back from the first of the month avoids a day that the earlier month lacks, as the
        // 31st would.
        const QDate first = QDate(today.year(), today.month(), 1).addMonths(-b.monthsAgo);
        // The fifth of the month, or today if the fifth has not come yet. On the 3rd, a bill of
        // this month has first.daysTo(today) = 2 and is dated the 3rd; for an earlier month the
        // minimum is 4, hence the 5th.
        const QDate billDate = first.addDays(std::min(4, int(first.daysTo(today))));
        // Uses the standalone form because Russian puts a month's name in another case when it
        // follows a day number; here it stands with the year alone.
        const QString period = QLocale(QLocale::Russian).standaloneMonthName(first.month()) + QLatin1Char(' ') +
                               QString::number(first.year());
        // The client and the lawyer are stored by name, as in the payments.
        db.exec(
            QStringLiteral("INSERT INTO \"bills\" (\"GUID\", \"BillEvent\", \"Notes\", \"BillDate\", "
                           "\"BillBegin\", \"DateTimeCreate\", \"DateTimeEditing\", \"BillSumma\", "
                           "\"BillCurrency\", \"BillSubject\", \"BillPeriod\", \"BillStatus\", "
                           "\"BillStatusPayment\", \"Client\", \"Lawyer\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                           "?, ?, ?, ?)"),
            {vd::newRecordGuid(), QString(), QString(), date(billDate), date(first), stamp(billDate, 10, 15),
             stamp(billDate, 10, 15), b.sum, QStringLiteral("RUB"), QString::fromUtf8(b.subject), period,
             QString::fromUtf8(b.status), QString::fromUtf8(b.payment), kClients[size_t(b.client)].name,
             kLawyers[size_t(b.lawyer)].name});
    }
}

} // namespace

// Expects a database without these tables. Errors from a statement are not caught here, and no
// transaction is opened, so a caller that wants all or nothing has to provide one.
void createSchema(Database &db) {
    const QString sql = vd::schemaSql(db.dialect());
    // schemaSql reports an unreadable resource only by an empty text. Without this check the loop
    // would execute no table at all and the failure would show up later, at the first insert.
    if (sql.isEmpty())
        throw vd::Error(QStringLiteral("the schema text is missing from the program"));
    // Statements are separated by ";" at line ends; comments start with "--".
    QString statement;
    // Lines are gathered until one ends in ";", so a CREATE TABLE over many lines is executed
    // once, at its ");". A ";" inside a line does not split the statement.
    for (const QString &line : sql.split(QLatin1Char('\n'))) {
        // Skipped before the test for ";", so a comment that ends in one cannot cut a statement
        // short. The SQLite text still has its comments here.
        if (line.trimmed().startsWith(QLatin1String("--")))
            continue;
        // The newline goes back in because split removed it; it keeps the words of neighbouring
        // lines apart.
        statement += line + QLatin1Char('\n');
        if (line.trimmed().endsWith(QLatin1Char(';'))) {
            db.exec(statement);
            statement.clear();
        }
    }
    // Executes a last statement that has no closing ";", while blank lines at the end of the text
    // are not sent as a statement.
    if (!statement.trimmed().isEmpty())
        db.exec(statement);
    // On a server, the triggers that tell other workstations which table
    // changed (LISTEN/NOTIFY) are made here, after the tables.
    if (db.dialect() == Dialect::PostgreSQL)
        for (const QString &statement : changeNoticeSql())
            db.exec(statement);
}

// The order matters: the contents need the tables, and the upgrade steps run on tables that are
// already filled. Demo and generated contents are independent choices and can be combined.
void buildDatabase(Database &db, const Contents &contents) {
    createSchema(db);
    if (contents.demo)
        fillDemo(db, contents.today);
    // Zero is not the same as negative: with 0, fillGenerated still adds its 20 lawyers but no
    // payments, while a negative number skips it.
    if (contents.payments >= 0)
        fillGenerated(db, contents.payments, contents.today);
    if (contents.clients > 0 || contents.cases > 0)
        fillGeneratedPeople(db, contents.clients, contents.cases, contents.today);
    // Asking applied first matters after fillDemo, which has already added the case's and the
    // bill's lawyer columns that belong to later steps.
    for (const UpgradeStep &step : upgradeSteps())
        if (!step.applied(db))
            step.apply(db);
    // Optional, and called last so that it works on tables with their contents and upgrade steps
    // in place.
    if (contents.finish)
        contents.finish(db);
}

// Needs the tables from createSchema. Clients come before cases and cases before tasks, because
// each later insert uses the GUIDs returned by the earlier one.
void fillDemo(Database &db, QDate today) {
    // insertCases, insertTasks and insertPayments draw from this one generator in turn, so a
    // change to the draws for cases also alters the tasks and payments.
    Random rng(20131);
    insertLawyers(db, today);
    const QStringList clientGuids = insertClients(db, today);
    const QStringList caseGuids = insertCases(db, today, clientGuids, rng);
    // Each case is led by a lawyer (the column of a later upgrade step, made
    // here so the demo fills it).
    addCaseLawyer(db);
    // Deals the cases out in turn: with six cases and three lawyers, cases 0 to 5 go to lawyers 0,
    // 1, 2, 0, 1, 2.
    for (int i = 0; i < caseGuids.size(); ++i)
        db.exec(QStringLiteral("UPDATE \"job_ex\" SET \"Lawyer\" = ? WHERE \"GUID\" = ?"),
                {kLawyers[size_t(i) % kLawyers.size()].name, caseGuids[i]});
    insertTasks(db, today, caseGuids, rng);
    insertPayments(db, today, rng);
    insertBills(db, today);
}

// Inserts 20 lawyers and the given number of payments spread over ten years. It has its own
// generator, so its rows do not depend on whether the demo was filled before.
void fillGenerated(Database &db, qint64 payments, QDate today) {
    std::mt19937 rng(7);
    QStringList lawyers;
    const QStringList surnames = {
        QStringLiteral("Иванов"),   QStringLiteral("Петров"),   QStringLiteral("Сидоров"),  QStringLiteral("Кузнецов"),
        QStringLiteral("Попов"),    QStringLiteral("Васильев"), QStringLiteral("Соколов"),  QStringLiteral("Михайлов"),
        QStringLiteral("Новиков"),  QStringLiteral("Фёдоров"),  QStringLiteral("Морозов"),  QStringLiteral("Волков"),
        QStringLiteral("Алексеев"), QStringLiteral("Лебедев"),  QStringLiteral("Семёнов"),  QStringLiteral("Егоров"),
        QStringLiteral("Павлов"),   QStringLiteral("Козлов"),   QStringLiteral("Степанов"), QStringLiteral("Николаев")};
    // The 20 is the number of surnames and returns as the divisor when a payment picks its lawyer;
    // the three must change together.
    for (int i = 0; i < 20; ++i) {
        lawyers << surnames[i] + QStringLiteral(" А. В.");
        db.exec(QStringLiteral("INSERT INTO \"lawyers\" (\"GUID\", \"NameLawyer\", \"Notes\") VALUES (?, ?, ?)"),
                {vd::newRecordGuid(), lawyers.back(), QString()});
    }
    // Rows go in batches of multi-row INSERTs: one round trip per batch on
    // a server.
    constexpr qint64 kBatch = 500;
    const QString head =
        QStringLiteral("INSERT INTO \"main\" (\"GUID\", \"Notes\", \"ClientPayment\", \"SubjectPayment\", \"Lawyer\", "
                       "\"DatePayment\", \"TypePayment\", \"SummaPayment\", \"StatusPayment\") VALUES ");
    // Nine placeholders for the nine columns in head. The parameter offset in the loop below
    // counts on the same nine.
    const QString row = QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Prepared at the first full batch and used again for later ones. A shorter batch can only be
    // the last, so its statement is made once: 1200 payments run as 500 and 500 on this statement
    // and 200 on a partial one.
    std::unique_ptr<vd::Statement> full;
    const QDate start = today.addYears(-10);
    const int days = int(start.daysTo(today));
    for (qint64 done = 0; done < payments;) {
        const qint64 n = std::min(kBatch, payments - done);
        std::unique_ptr<vd::Statement> partial;
        // Does not own the statement; full or partial does, and both outlive its use in this pass.
        vd::Statement *st = nullptr;
        if (n == kBatch) {
            if (!full) {
                // A full batch has 500 * 9 = 4500 parameters. Engines cap the number of parameters
                // in a statement, so a larger batch or more columns must stay below that cap.
                QStringList rows(kBatch, row);
                full = std::make_unique<vd::Statement>(db, head + rows.join(QStringLiteral(", ")));
            }
            st = full.get();
        } else {
            QStringList rows(n, row);
            partial = std::make_unique<vd::Statement>(db, head + rows.join(QStringLiteral(", ")));
            st = partial.get();
        }
        // A reused statement has already been run, and SQLite accepts new bindings only after a
        // reset.
        st->reset();
        for (qint64 k = 0; k < n; ++k) {
            // Counts over the whole run, not within the batch, so the bill numbers in the notes go
            // on from one batch to the next.
            const qint64 i = done + k;
            // Parameters are numbered from 1 across the whole statement: row 0 takes 1 to 9, row 1
            // takes 10 to 18, and row 499 takes 4492 to 4500.
            const int b = int(k) * 9;
            st->bind(b + 1, vd::newRecordGuid());
            st->bind(b + 2, (i % 5 == 0) ? QStringLiteral("Счёт № %1").arg(i) : QString());
            // One of 5000 made-up names, 0 to 4999; no client rows are inserted for them here.
            st->bind(b + 3, QStringLiteral("Клиент № %1").arg(rng() % 5000));
            st->bind(b + 4, kSubjects[int(rng() % uint32_t(kSubjects.size()))]);
            st->bind(b + 5, lawyers[int(rng() % 20)]);
            // The + 1 makes today itself a possible date, as days is the distance from start to
            // today.
            st->bind(b + 6, vd::formatStoredDate(start.addDays(rng() % uint32_t(days + 1))));
            st->bind(b + 7, kDocTypes[int(rng() % uint32_t(kDocTypes.size()))]);
            // From 500 to 100000 in steps of 500.
            st->bind(b + 8, 500.0 * (1 + int(rng() % 200)));
            st->bind(b + 9, kStatuses[int(rng() % uint32_t(kStatuses.size()))]);
        }
        // A single step executes the INSERT for all n rows, so each parameter must be bound before
        // it.
        st->step();
        done += n;
    }
}

} // namespace vd::seed
