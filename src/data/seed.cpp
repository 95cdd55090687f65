#include "seed.h"

#include "schema.h"
#include "storage.h"

#include <QStringList>

#include <random>

namespace vd::seed {

using vd::Database;

namespace {

const QStringList kStatuses = {QStringLiteral("Оплачено"), QStringLiteral("Не оплачено"),
                               QStringLiteral("Частично оплачено"), QStringLiteral("Ожидает оплаты"),
                               QStringLiteral("Возвращено")};
const QStringList kDocTypes = {QStringLiteral("Платежное поручение"), QStringLiteral("Приходный кассовый ордер"),
                               QStringLiteral("Квитанция"), QStringLiteral("Наличные"),
                               QStringLiteral("Банковская карта")};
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

QString stamp(QDate d, int h, int m) {
    return vd::formatStoredDateTime(vd::makeDateTime(d, QTime(h, m, 0)));
}

QVariant date(QDate d) {
    return vd::formatStoredDate(d);
}

} // namespace

void createSchema(Database &db) {
    const QString sql = vd::schemaSql();
    if (sql.isEmpty())
        throw vd::Error(QStringLiteral("the schema text is missing from the program"));
    // Statements are separated by ";" at line ends; comments start with "--".
    QString statement;
    for (const QString &line : sql.split(QLatin1Char('\n'))) {
        if (line.trimmed().startsWith(QLatin1String("--")))
            continue;
        statement += line + QLatin1Char('\n');
        if (line.trimmed().endsWith(QLatin1Char(';'))) {
            db.exec(statement);
            statement.clear();
        }
    }
    if (!statement.trimmed().isEmpty())
        db.exec(statement);
}

void fillDemo(Database &db, QDate today) {
    std::mt19937 rng(20131);
    auto pick = [&](const QStringList &l) { return l[int(rng() % uint32_t(l.size()))]; };

    const QStringList lawyers = {QStringLiteral("Иванова Мария Сергеевна"), QStringLiteral("Петров Алексей Викторович"),
                                 QStringLiteral("Смирнов Дмитрий Олегович")};
    const QStringList lawyerNotes = {QStringLiteral("Гражданские и семейные споры"),
                                     QStringLiteral("Арбитраж, корпоративное право"),
                                     QStringLiteral("Уголовная защита, административные дела")};
    for (int i = 0; i < lawyers.size(); ++i)
        db.exec(QStringLiteral("INSERT INTO lawyers (GUID, NameLawyer, Notes, DateTimeCreate, DateTimeEditing) "
                               "VALUES (?, ?, ?, ?, ?)"),
                {vd::newRecordGuid(), lawyers[i], lawyerNotes[i], stamp(today.addYears(-3), 10, 0),
                 stamp(today.addMonths(-2), 12, 30)});

    struct Client {
        QString name, notes;
        bool isClient;
        int startDaysAgo, stopDaysAgo; // stop < 0: still served
    };
    const std::vector<Client> clients = {
        {QStringLiteral("Кузнецов Игорь Петрович"), QStringLiteral("Раздел имущества"), true, 700, -1},
        {QStringLiteral("ООО «Северный ветер»"), QStringLiteral("Поставка оборудования, долг контрагента"), true, 650,
         -1},
        {QStringLiteral("Соколова Анна Викторовна"), QStringLiteral("Защита прав потребителя"), true, 540, 300},
        {QStringLiteral("ИП Морозов Сергей Андреевич"), QStringLiteral("Абонентское обслуживание"), true, 600, -1},
        {QStringLiteral("АО «Речной порт»"), QStringLiteral("Трудовые споры"), true, 480, -1},
        {QStringLiteral("Волкова Елена Николаевна"), QStringLiteral("Наследство"), true, 420, 120},
        {QStringLiteral("Лебедев Павел Игоревич"), QStringLiteral("ДТП, страховое возмещение"), true, 390, -1},
        {QStringLiteral("ООО «СтройИнвест»"), QStringLiteral("Подряд, взыскание неустойки"), true, 360, -1},
        {QStringLiteral("Новикова Ольга Дмитриевна"), QStringLiteral("Алименты"), true, 200, -1},
        {QStringLiteral("Фёдоров Артём Юрьевич"), QStringLiteral("Банкротство физического лица"), true, 150, -1},
        {QStringLiteral("ООО «ТрансЛогистик»"), QStringLiteral("Ответчик по делу ООО «Северный ветер»"), false, 0, -1},
        {QStringLiteral("Кузнецова Светлана Ивановна"), QStringLiteral("Ответчик по делу о разделе имущества"), false,
         0, -1},
        {QStringLiteral("ПАО «Страховая группа Надёжность»"), QStringLiteral("Страховщик"), false, 0, -1},
        {QStringLiteral("Администрация Центрального района"), QStringLiteral("Третье лицо"), false, 0, -1},
        {QStringLiteral("Государственная инспекция труда"), QStringLiteral("Третье лицо"), false, 0, -1},
        {QStringLiteral("Морозова Татьяна Львовна"), QStringLiteral("Контакт: бухгалтер ИП Морозова"), false, 0, -1},
    };
    QStringList clientGuids;
    for (const Client &c : clients) {
        const QString g = vd::newRecordGuid();
        clientGuids << g;
        db.exec(
            QStringLiteral("INSERT INTO clients (GUID, DateStop, DateTimeCreate, DateTimeEditing, NameClient, Notes, "
                           "DateConsult, IsClient) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {g, c.stopDaysAgo >= 0 ? date(today.addDays(-c.stopDaysAgo)) : QVariant(),
             stamp(today.addDays(-c.startDaysAgo - 1), 9, 15), stamp(today.addDays(-30), 16, 40), c.name, c.notes,
             c.isClient ? date(today.addDays(-c.startDaysAgo)) : QVariant(), c.isClient ? 1 : 0});
    }

    struct Case {
        QString numLawyer, court, address, numCourt, judge, sposob, who, result, core, resultCore;
        int filedDaysAgo;
        double price, duty;
        // parties: client index and status
        std::vector<std::pair<int, QString>> parties;
        int announcedDaysAgo; // < 0: not yet
    };
    const QString plaintiff = QStringLiteral("Истец"), respondent = QStringLiteral("Ответчик"),
                  third = QStringLiteral("Третье лицо");
    const std::vector<Case> cases = {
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
         {{0, plaintiff}, {11, respondent}},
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
         {{1, plaintiff}, {10, respondent}},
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
         {{8, plaintiff}},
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
         {{6, plaintiff}, {12, respondent}, {13, third}},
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
         {{7, plaintiff}, {10, respondent}, {13, third}},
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
         {{14, third}, {4, respondent}},
         -1},
    };
    QStringList caseGuids;
    for (const Case &c : cases) {
        const QString g = vd::newRecordGuid();
        caseGuids << g;
        QString plaintiffName, respondentName;
        for (const auto &[ci, st] : c.parties) {
            if (st == plaintiff && plaintiffName.isEmpty())
                plaintiffName = clients[size_t(ci)].name;
            if (st == respondent && respondentName.isEmpty())
                respondentName = clients[size_t(ci)].name;
        }
        const QDate filed = today.addDays(-c.filedDaysAgo);
        db.exec(
            QStringLiteral(
                "INSERT INTO job_ex (GUID, NumJobLayer, JudgementName, JudgementAddress, NumJob, Judge, JudgeRoom, "
                "JudgeFloor, JudgeFone, ISK_sposob, ISK_WhoToSubmit, ISK_SubmitResult, ISK_date, \"ISK_ taking\", "
                "ISK_Core, ResultCore, ISK_Summ, ISK_GosPoshlina, DateAnnouncement, DateAnnouncementEnd, "
                "PlaintiffName, RespondentName, Agreement_Date, Agreement_Sum, Agreement_Who, DateTimeCreate, "
                "DateTimeEditing) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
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
        for (const auto &[ci, st] : c.parties)
            db.exec(
                QStringLiteral("INSERT INTO cliens_ref_jobs (GUID, ref_job, ref_cliens, status) VALUES (?, ?, ?, ?)"),
                {vd::newRecordGuid(), g, clientGuids[ci], st});
    }

    const QStringList taskTypes = {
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
    const QStringList results = {QStringLiteral("Заседание отложено"), QStringLiteral("Документы поданы"),
                                 QStringLiteral("Клиент уведомлён"), QString()};
    for (int i = 0; i < 25; ++i) {
        const int dayOffset = int(rng() % 120) - 60;
        const QDate d = today.addDays(dayOffset);
        const QTime t(9 + int(rng() % 9), (rng() % 4) * 15, 0);
        const bool free = i % 4 == 3;
        const bool done = dayOffset < 0 && (rng() % 5 != 0);
        db.exec(
            QStringLiteral("INSERT INTO task (GUID, TaskDate, TaskTime, TaskType, TaskComplite, Job_fer, TaskResult, "
                           "DateTimeCreate, DateTimeEditing) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {vd::newRecordGuid(), date(d), vd::formatStoredTime(t), pick(taskTypes),
             done ? QStringLiteral("Выполнено") : QStringLiteral("Невыполнено"),
             free ? QString() : caseGuids[int(rng() % uint32_t(caseGuids.size()))], done ? pick(results) : QString(),
             stamp(d.addDays(-10), 10, 0), stamp(d.addDays(-1), 18, 5)});
    }

    QStringList payers;
    for (const Client &c : clients)
        if (c.isClient)
            payers << c.name;
    for (int i = 0; i < 200; ++i) {
        const QDate d = today.addDays(-int(rng() % 730));
        const double sum = 1000.0 * (3 + int(rng() % 60)) + (rng() % 2 ? 500.0 : 0.0);
        const QString status = (rng() % 10 < 7) ? kStatuses[0] : pick(kStatuses);
        db.exec(QStringLiteral("INSERT INTO main (GUID, Notes, ClientPayment, SubjectPayment, Lawyer, DatePayment, "
                               "TypePayment, SummaPayment, StatusPayment) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {vd::newRecordGuid(), (i % 7 == 0) ? QStringLiteral("Счёт № %1").arg(100 + i) : QString(), pick(payers),
                 pick(kSubjects), pick(lawyers), date(d), pick(kDocTypes), sum, status});
    }
}

void fillGenerated(Database &db, qint64 payments, QDate today) {
    std::mt19937 rng(7);
    QStringList lawyers;
    const QStringList surnames = {
        QStringLiteral("Иванов"),   QStringLiteral("Петров"),   QStringLiteral("Сидоров"),  QStringLiteral("Кузнецов"),
        QStringLiteral("Попов"),    QStringLiteral("Васильев"), QStringLiteral("Соколов"),  QStringLiteral("Михайлов"),
        QStringLiteral("Новиков"),  QStringLiteral("Фёдоров"),  QStringLiteral("Морозов"),  QStringLiteral("Волков"),
        QStringLiteral("Алексеев"), QStringLiteral("Лебедев"),  QStringLiteral("Семёнов"),  QStringLiteral("Егоров"),
        QStringLiteral("Павлов"),   QStringLiteral("Козлов"),   QStringLiteral("Степанов"), QStringLiteral("Николаев")};
    for (int i = 0; i < 20; ++i) {
        lawyers << surnames[i] + QStringLiteral(" А. В.");
        db.exec(QStringLiteral("INSERT INTO lawyers (GUID, NameLawyer, Notes) VALUES (?, ?, ?)"),
                {vd::newRecordGuid(), lawyers.back(), QString()});
    }
    vd::Statement st(db.handle(),
                     QStringLiteral("INSERT INTO main (GUID, Notes, ClientPayment, SubjectPayment, Lawyer, "
                                    "DatePayment, TypePayment, SummaPayment, StatusPayment) VALUES (?, ?, "
                                    "?, ?, ?, ?, ?, ?, ?)"));
    const QDate start = today.addYears(-10);
    const int days = int(start.daysTo(today));
    for (qint64 i = 0; i < payments; ++i) {
        st.reset();
        st.bind(1, vd::newRecordGuid());
        st.bind(2, (i % 5 == 0) ? QStringLiteral("Счёт № %1").arg(i) : QString());
        st.bind(3, QStringLiteral("Клиент № %1").arg(rng() % 5000));
        st.bind(4, kSubjects[int(rng() % uint32_t(kSubjects.size()))]);
        st.bind(5, lawyers[int(rng() % 20)]);
        st.bind(6, vd::formatStoredDate(start.addDays(rng() % uint32_t(days + 1))));
        st.bind(7, kDocTypes[int(rng() % uint32_t(kDocTypes.size()))]);
        st.bind(8, 500.0 * (1 + int(rng() % 200)));
        st.bind(9, kStatuses[int(rng() % uint32_t(kStatuses.size()))]);
        st.step();
    }
}

} // namespace vd::seed
