/*
 * Fills a new database with made-up clients and court cases in two passes. The first inserts the
 * clients and keeps their GUIDs and names in memory; the second draws two of them by index for a
 * case and writes the case row, then two link rows. The clients must therefore come first. Words
 * come from the fixed lists below, picked by one random generator that both passes share, and no
 * transaction is opened here.
 */
#include "seed.h"

#include "storage.h"

#include <QStringList>

#include <random>

namespace vd::seed {

namespace {

// The case loop picks a judge's surname with a literal 20, and the initials with 10 and 6, so this
// list and the two after it must not become shorter than that without changing those numbers.
const QStringList kSurnames = {
    QStringLiteral("Иванов"),  QStringLiteral("Петров"),   QStringLiteral("Сидоров"), QStringLiteral("Кузнецов"),
    QStringLiteral("Попов"),   QStringLiteral("Васильев"), QStringLiteral("Соколов"), QStringLiteral("Михайлов"),
    QStringLiteral("Новиков"), QStringLiteral("Фёдоров"),  QStringLiteral("Морозов"), QStringLiteral("Волков"),
    QStringLiteral("Лебедев"), QStringLiteral("Семёнов"),  QStringLiteral("Егоров"),  QStringLiteral("Павлов"),
    QStringLiteral("Козлов"),  QStringLiteral("Степанов"), QStringLiteral("Орлов"),   QStringLiteral("Зайцев")};
const QStringList kNames = {QStringLiteral("Александр"), QStringLiteral("Сергей"),  QStringLiteral("Андрей"),
                            QStringLiteral("Дмитрий"),   QStringLiteral("Алексей"), QStringLiteral("Артём"),
                            QStringLiteral("Игорь"),     QStringLiteral("Павел"),   QStringLiteral("Михаил"),
                            QStringLiteral("Николай")};
const QStringList kPatronymics = {QStringLiteral("Иванович"),   QStringLiteral("Петрович"),
                                  QStringLiteral("Сергеевич"),  QStringLiteral("Андреевич"),
                                  QStringLiteral("Викторович"), QStringLiteral("Олегович")};
const QStringList kCompanies = {QStringLiteral("Ромашка"),     QStringLiteral("Северный ветер"),
                                QStringLiteral("Вектор"),      QStringLiteral("СтройИнвест"),
                                QStringLiteral("Меридиан"),    QStringLiteral("Гранит"),
                                QStringLiteral("Альфа-Трейд"), QStringLiteral("Речной порт")};
const QStringList kCourts = {
    QStringLiteral("Арбитражный суд г. Москвы"), QStringLiteral("Центральный районный суд г. Новоградска"),
    QStringLiteral("Мировой судья судебного участка № 5"), QStringLiteral("Арбитражный суд Новоградской области")};
const QStringList kCores = {QStringLiteral("Взыскание задолженности по договору поставки"),
                            QStringLiteral("Раздел совместно нажитого имущества"),
                            QStringLiteral("Защита прав потребителя"), QStringLiteral("Взыскание неустойки"),
                            QStringLiteral("Оспаривание увольнения")};

} // namespace

void fillGeneratedPeople(Database &db, qint64 clients, qint64 cases, QDate today) {
    // The seed is fixed, so runs of one build draw the same sequence and benchmarks stay
    // comparable. Adding or removing a draw shifts all the values after it. GUIDs do not come from
    // this generator.
    std::mt19937 rng(11);
    // These two run in parallel: index i in both is the i-th client inserted.
    std::vector<QString> guids;
    std::vector<QString> names;
    // The count must not be negative: as a size_t, -1 would become a huge reservation and throw.
    guids.reserve(size_t(clients));
    Statement c(db, QStringLiteral("INSERT INTO \"clients\" (\"GUID\", \"NameClient\", \"Notes\", \"DateConsult\", "
                                   "\"IsClient\") VALUES (?, ?, ?, ?, ?)"));
    for (qint64 i = 0; i < clients; ++i) {
        QString name;
        // About one client in four is a company. Its name carries the index and so is unique; the
        // names of people have 20 × 10 × 6 = 1200 combinations and repeat in larger sets.
        if (rng() % 4 == 0)
            name = QStringLiteral("ООО «%1 %2»").arg(kCompanies[int(rng() % uint32_t(kCompanies.size()))]).arg(i);
        else
            name = QStringLiteral("%1 %2 %3")
                       .arg(kSurnames[int(rng() % uint32_t(kSurnames.size()))],
                            kNames[int(rng() % uint32_t(kNames.size()))],
                            kPatronymics[int(rng() % uint32_t(kPatronymics.size()))]);
        guids.push_back(newRecordGuid());
        names.push_back(name);
        c.reset();
        c.bind(1, guids.back());
        c.bind(2, name);
        c.bind(3, QStringLiteral("Клиент № %1").arg(i));
        // A day from today back to 3649 days ago. The cast to int comes before the minus, because
        // negating the generator's unsigned result would wrap round instead of going below zero.
        c.bind(4, formatStoredDate(today.addDays(-int(rng() % 3650))));
        c.bind(5, rng() % 2 == 0);
        c.step();
    }
    Statement j(db, QStringLiteral("INSERT INTO \"job_ex\" (\"GUID\", \"NumJobLayer\", \"NumJob\", \"JudgementName\", "
                                   "\"Judge\", \"ISK_Core\", \"ISK_date\", \"PlaintiffName\", \"RespondentName\") "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    Statement p(db, QStringLiteral("INSERT INTO \"cliens_ref_jobs\" (\"GUID\", \"ref_job\", \"ref_cliens\", "
                                   "\"status\") VALUES (?, ?, ?, ?)"));
    // With no clients the draws below would divide by zero, and one client cannot give two
    // parties, so fewer than two clients means no cases.
    for (qint64 i = 0; i < cases && clients >= 2; ++i) {
        const size_t a = rng() % size_t(clients), b = rng() % size_t(clients);
        const QString guid = newRecordGuid();
        j.reset();
        j.bind(1, guid);
        j.bind(2, QStringLiteral("Ю-%1").arg(i));
        // The number counts up from 10000 and the year falls between 2016 and 2026: the first case
        // may be "А40-10000/2019".
        j.bind(3, QStringLiteral("А40-%1/%2").arg(10000 + i).arg(2016 + int(rng() % 11)));
        j.bind(4, kCourts[int(rng() % uint32_t(kCourts.size()))]);
        j.bind(5, QStringLiteral("%1 %2. %3.")
                      .arg(kSurnames[int(rng() % 20)], kNames[int(rng() % 10)].left(1),
                           kPatronymics[int(rng() % 6)].left(1)));
        j.bind(6, kCores[int(rng() % uint32_t(kCores.size()))]);
        j.bind(7, formatStoredDate(today.addDays(-int(rng() % 3650))));
        // The case row holds the parties' names as text, while the link rows below hold GUIDs.
        // Both use the same indexes, so they agree.
        j.bind(8, names[a]);
        j.bind(9, names[b]);
        j.step();
        for (const auto &[who, status] :
             {std::pair{a, QStringLiteral("Истец")}, std::pair{b, QStringLiteral("Ответчик")}}) {
            p.reset();
            p.bind(1, newRecordGuid());
            p.bind(2, guid);
            p.bind(3, guids[who]);
            p.bind(4, status);
            p.step();
        }
    }
}

} // namespace vd::seed
