// Names and courts in the cases a document needs, by the declension rules
// shipped as data.
#include "documents/core/namecases.h"

#include <QtTest>

using namespace vd::documents;
using C = GrammarCase;

Q_DECLARE_METATYPE(vd::documents::GrammarCase)

class TestNameCases : public QObject {
    Q_OBJECT

private slots:
    void people_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<GrammarCase>("grammarCase");
        QTest::addColumn<QString>("declined");
        const QString man = QStringLiteral("Кузнецов Игорь Петрович");
        QTest::newRow("man, genitive") << man << C::Genitive << "Кузнецова Игоря Петровича";
        QTest::newRow("man, dative") << man << C::Dative << "Кузнецову Игорю Петровичу";
        QTest::newRow("man, accusative") << man << C::Accusative << "Кузнецова Игоря Петровича";
        QTest::newRow("man, instrumental") << man << C::Instrumental << "Кузнецовым Игорем Петровичем";
        QTest::newRow("man, prepositional") << man << C::Prepositional << "Кузнецове Игоре Петровиче";
        const QString woman = QStringLiteral("Кузнецова Светлана Ивановна");
        QTest::newRow("woman, genitive") << woman << C::Genitive << "Кузнецовой Светланы Ивановны";
        QTest::newRow("woman, dative") << woman << C::Dative << "Кузнецовой Светлане Ивановне";
        QTest::newRow("woman, accusative") << woman << C::Accusative << "Кузнецову Светлану Ивановну";
        QTest::newRow("woman, instrumental") << woman << C::Instrumental << "Кузнецовой Светланой Ивановной";
        QTest::newRow("-ия") << "Иванова Мария Сергеевна" << C::Accusative << "Иванову Марию Сергеевну";
        QTest::newRow("-ий") << "Смирнов Дмитрий Олегович" << C::Instrumental << "Смирновым Дмитрием Олеговичем";
        QTest::newRow("Пётр") << "Сидоров Пётр Петрович" << C::Dative << "Сидорову Петру Петровичу";
        QTest::newRow("Лев") << "Толстой Лев Николаевич" << C::Genitive << "Толстого Льва Николаевича";
        QTest::newRow("-ский") << "Жуковский Тимофей Ильич" << C::Dative << "Жуковскому Тимофею Ильичу";
        QTest::newRow("-ская") << "Жуковская Анна Петровна" << C::Genitive << "Жуковской Анны Петровны";
        QTest::newRow("a woman's -их stays") << "Белых Анна Сергеевна" << C::Genitive << "Белых Анны Сергеевны";
        QTest::newRow("a man's -их stays") << "Белых Олег Ильич" << C::Dative << "Белых Олегу Ильичу";
        QTest::newRow("hyphenated") << "Петрова-Водкина Ольга Ивановна" << C::Genitive
                                    << "Петровой-Водкиной Ольги Ивановны";
        QTest::newRow("initials, woman") << "Алексеева Н. В." << C::Dative << "Алексеевой Н. В.";
        QTest::newRow("initials, man") << "Громов К. А." << C::Genitive << "Громова К. А.";
        QTest::newRow("initials together") << "Белова И.Г." << C::Instrumental << "Беловой И.Г.";
        QTest::newRow("name and first name") << "Орлова Елена" << C::Genitive << "Орловой Елены";
        QTest::newRow("an organisation stays") << "ООО «Ромашка»" << C::Genitive << "ООО «Ромашка»";
        QTest::newRow("digits stay") << "Клиент № 4711" << C::Dative << "Клиент № 4711";
        QTest::newRow("sex unknown: stays") << "Ким Сон" << C::Genitive << "Ким Сон";
        QTest::newRow("empty") << "" << C::Genitive << "";
    }
    void people() {
        QFETCH(QString, name);
        QFETCH(GrammarCase, grammarCase);
        QFETCH(QString, declined);
        QCOMPARE(declinePerson(name, grammarCase), declined);
    }

    // Parties of a case, each declined.
    void severalNames() {
        QCOMPARE(declineNames(QStringLiteral("Кузнецов Игорь Петрович, ООО «Ромашка», Алексеева Н. В."), C::Dative),
                 QStringLiteral("Кузнецову Игорю Петровичу, ООО «Ромашка», Алексеевой Н. В."));
    }

    void courts_data() {
        QTest::addColumn<QString>("court");
        QTest::addColumn<GrammarCase>("grammarCase");
        QTest::addColumn<QString>("declined");
        const QString district = QStringLiteral("Центральный районный суд г. Новоградска");
        QTest::newRow("genitive") << district << C::Genitive << "Центрального районного суда г. Новоградска";
        QTest::newRow("dative") << district << C::Dative << "Центральному районному суду г. Новоградска";
        QTest::newRow("accusative") << district << C::Accusative << "Центральный районный суд г. Новоградска";
        QTest::newRow("instrumental") << district << C::Instrumental << "Центральным районным судом г. Новоградска";
        QTest::newRow("prepositional") << district << C::Prepositional << "Центральном районном суде г. Новоградска";
        QTest::newRow("arbitration") << "Арбитражный суд Новоградской области" << C::Prepositional
                                     << "Арбитражном суде Новоградской области";
        QTest::newRow("-ский, instrumental")
            << "Московский городской суд" << C::Instrumental << "Московским городским судом";
        QTest::newRow("soft adjective") << "Высший арбитражный суд" << C::Genitive << "Высшего арбитражного суда";
        QTest::newRow("capital head") << "Верховный Суд Российской Федерации" << C::Dative
                                      << "Верховному Суду Российской Федерации";
        QTest::newRow("judge, dative") << "Мировой судья судебного участка № 5" << C::Dative
                                       << "Мировому судье судебного участка № 5";
        QTest::newRow("judge, accusative is animate")
            << "Мировой судья судебного участка № 5" << C::Accusative << "Мирового судью судебного участка № 5";
        QTest::newRow("no head: stays") << "Третейский трибунал" << C::Genitive << "Третейский трибунал";
    }
    void courts() {
        QFETCH(QString, court);
        QFETCH(GrammarCase, grammarCase);
        QFETCH(QString, declined);
        QCOMPARE(declineCourt(court, grammarCase), declined);
    }
};

QTEST_GUILESS_MAIN(TestNameCases)
#include "test_namecases.moc"
