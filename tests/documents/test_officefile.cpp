// Templates filled from a case: placeholders the word processor split over
// runs and spans, in tables, headers and footers, values escaped, unknown
// placeholders left and listed, damaged files refused.
#include "data/error.h"
#include "documents/core/officefile.h"

#include <QtTest>

#include <pugixml.hpp>
#include <zip.h>

using namespace vd;
using namespace vd::documents;

namespace {

const QByteArray kW = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

QByteArray docxPart(const char *root, const QByteArray &inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<" + QByteArray(root) + " " + kW + ">" +
           inner + "</" + QByteArray(root) + ">";
}

// A .docx of a body, and optionally a header and a footer part, as raw XML.
QByteArray docx(const QByteArray &body, const QByteArray &header = {}, const QByteArray &footer = {}) {
    QList<QPair<QString, QByteArray>> parts{
        {QStringLiteral("[Content_Types].xml"), "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                                                "content-types\"/>"},
        {QStringLiteral("word/document.xml"), docxPart("w:document", "<w:body>" + body + "</w:body>")}};
    if (!header.isEmpty())
        parts << qMakePair(QStringLiteral("word/header1.xml"), docxPart("w:hdr", header));
    if (!footer.isEmpty())
        parts << qMakePair(QStringLiteral("word/footer2.xml"), docxPart("w:ftr", footer));
    return makeContainer(parts);
}

const QByteArray kOfficeNs = "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                             "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                             "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
                             "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\"";

QByteArray odt(const QByteArray &body, const QByteArray &masterPage = {}) {
    return makeContainer(
        {{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text"},
         {QStringLiteral("content.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content " +
                                             kOfficeNs + "><office:body><office:text>" + body +
                                             "</office:text></office:body></office:document-content>"},
         {QStringLiteral("styles.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-styles " +
                                            kOfficeNs + "><office:master-styles>" + masterPage +
                                            "</office:master-styles></office:document-styles>"}});
}

QByteArray part(const QByteArray &file, const char *name) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *src = zip_source_buffer_create(file.constData(), zip_uint64_t(file.size()), 0, &error);
    zip_t *z = zip_open_from_source(src, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!z)
        return {};
    QByteArray out;
    zip_stat_t st;
    if (zip_stat(z, name, 0, &st) == 0) {
        zip_file_t *f = zip_fopen(z, name, 0);
        out.resize(qsizetype(st.size));
        zip_fread(f, out.data(), st.size);
        zip_fclose(f);
    }
    zip_discard(z);
    return out;
}

const QMap<QString, QString> kValues{
    {QStringLiteral("Клиент"), QStringLiteral("ООО «Ромашка & Ко» <VIP>")},
    {QStringLiteral("Номер дела"), QStringLiteral("А40-1234/2026")},
    {QStringLiteral("Суд"), QStringLiteral("Арбитражный суд г. Москвы")},
    {QStringLiteral("Сегодня"), QStringLiteral("15.12.2026")},
    {QStringLiteral("Пусто"), QString()},
};

} // namespace

class TestOfficeFile : public QObject {
    Q_OBJECT

private slots:
    // The paragraph texts after the fill, and the placeholders listed as
    // unknown, for placeholders wherever a word processor puts them.
    void fill_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("unknown");
        QTest::newRow("docx, one run") << docx("<w:p><w:r><w:t>Суд: {{Суд}}.</w:t></w:r></w:p>")
                                       << QStringLiteral("Суд: Арбитражный суд г. Москвы.") << QStringList();
        QTest::newRow("docx, split over runs with a proofing mark and formatting")
            << docx("<w:p><w:r><w:t xml:space=\"preserve\">Дело № {{</w:t></w:r><w:proofErr w:type=\"spellStart\"/>"
                    "<w:r><w:rPr><w:b/></w:rPr><w:t>Номер</w:t></w:r><w:r><w:t xml:space=\"preserve\"> де</w:t></w:r>"
                    "<w:bookmarkStart w:id=\"0\" w:name=\"x\"/><w:r><w:t>ла}</w:t></w:r><w:r><w:t>} от "
                    "{{Сегодня}}</w:t></w:r></w:p>")
            << QStringLiteral("Дело № А40-1234/2026 от 15.12.2026") << QStringList();
        QTest::newRow("docx, braces alone in runs, two placeholders touching")
            << docx("<w:p><w:r><w:t>{</w:t></w:r><w:r><w:t>{Суд</w:t></w:r><w:r><w:t>}}{{Номер "
                    "дела}}</w:t></w:r></w:p>")
            << QStringLiteral("Арбитражный суд г. МосквыА40-1234/2026") << QStringList();
        QTest::newRow("docx, in a table cell")
            << docx("<w:tbl><w:tr><w:tc><w:p><w:r><w:t>Истец</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>{{Кли"
                    "</w:t></w:r><w:r><w:t>ент}}</w:t></w:r></w:p></w:tc></w:tr></w:tbl>")
            << QStringLiteral("Истец\nООО «Ромашка & Ко» <VIP>") << QStringList();
        QTest::newRow("docx, header and footer")
            << docx("<w:p><w:r><w:t>Текст</w:t></w:r></w:p>",
                    "<w:p><w:r><w:t>Дело {{Номер</w:t></w:r><w:r><w:t xml:space=\"preserve\"> дела}}</w:t></w:r></w:p>",
                    "<w:p><w:r><w:t>{{Сегодня}}</w:t></w:r></w:p>")
            << QStringLiteral("Текст\nДело А40-1234/2026\n15.12.2026") << QStringList();
        QTest::newRow("docx, unknown placeholders stay and are listed once, empty value")
            << docx("<w:p><w:r><w:t>{{Нет такого}} {{Суд}} {{Нет</w:t></w:r><w:r><w:t> такого}} "
                    "[{{Пусто}}] {{Другое}}</w:t></w:r></w:p>")
            << QStringLiteral("{{Нет такого}} Арбитражный суд г. Москвы {{Нет такого}} [] {{Другое}}")
            << QStringList{QStringLiteral("{{Нет такого}}"), QStringLiteral("{{Другое}}")};
        QTest::newRow("docx, a text box's paragraph inside a paragraph")
            << docx("<w:p><w:r><w:t>{{Суд</w:t></w:r><w:r><w:pict><w:txbxContent><w:p><w:r><w:t>{{Сегодня}}</w:t>"
                    "</w:r></w:p></w:txbxContent></w:pict></w:r><w:r><w:t>}}</w:t></w:r></w:p>")
            << QStringLiteral("Арбитражный суд г. Москвы\n15.12.2026") << QStringList();
        QTest::newRow("odt, split over spans, in a table and a header")
            << odt("<text:p>{{Номер <text:span text:style-name=\"T1\">дела</text:span>}}</text:p>"
                   "<table:table><table:table-row><table:table-cell><text:p>{<text:span>{Клиент}</text:span>}"
                   "</text:p></table:table-cell></table:table-row></table:table>",
                   "<style:master-page><style:header><text:p>Суд: {{Суд}}</text:p></style:header>"
                   "</style:master-page>")
            << QStringLiteral("А40-1234/2026\nООО «Ромашка & Ко» <VIP>\nСуд: Арбитражный суд г. Москвы")
            << QStringList();
    }
    void fill() {
        QFETCH(QByteArray, file);
        QFETCH(QString, text);
        QFETCH(QStringList, unknown);
        const FillResult r = fillTemplate(file, kValues);
        QCOMPARE(officeText(r.file), text);
        QCOMPARE(r.unknown, unknown);
    }

    // Values are text: markup characters are escaped in the part, the part
    // stays well-formed, the run's own formatting is kept and blanks of a
    // run holding only a blank survive.
    void valuesAreEscapedAndFormattingKept() {
        const QByteArray file = docx("<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>{{Кли</w:t></w:r><w:r><w:t>ент}}</w:t></w:r>"
                                     "<w:r><w:t xml:space=\"preserve\"> </w:t></w:r><w:r><w:t>конец</w:t></w:r></w:p>");
        const QByteArray xml = part(fillTemplate(file, kValues).file, "word/document.xml");
        QVERIFY2(xml.contains("&amp; Ко» &lt;VIP&gt;"), xml.constData());
        pugi::xml_document doc;
        QVERIFY(doc.load_buffer(xml.constData(), size_t(xml.size()), pugi::parse_default | pugi::parse_ws_pcdata));
        const pugi::xml_node p = doc.child("w:document").child("w:body").child("w:p");
        const pugi::xml_node first = p.child("w:r");
        QVERIFY(first.child("w:rPr").child("w:b"));
        QCOMPARE(QString::fromUtf8(first.child("w:t").text().get()), QStringLiteral("ООО «Ромашка & Ко» <VIP>"));
        QCOMPARE(officeText(fillTemplate(file, kValues).file), QStringLiteral("ООО «Ромашка & Ко» <VIP> конец"));
    }

    // An .odt stays one: its mimetype first and stored, its other parts as
    // they were.
    void odtKeepsItsMimetypeFirst() {
        const QByteArray filled = fillTemplate(odt("<text:p>{{Суд}}</text:p>"), kValues).file;
        QCOMPARE(filled.mid(30, 8), QByteArray("mimetype"));
        QCOMPARE(filled.mid(38, 39), QByteArray("application/vnd.oasis.opendocument.text"));
        QCOMPARE(officeFormat(filled), OfficeFormat::Odt);
    }

    // Anything that is not a sound .docx or .odt is refused with a message
    // that says so, never a crash or an empty document.
    void damagedFileRefused_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("says");
        const QByteArray good = docx("<w:p><w:r><w:t>{{Суд}}</w:t></w:r></w:p>");
        QTest::newRow("not a zip") << QByteArray("Это не документ") << QStringLiteral("ZIP");
        QTest::newRow("cut short") << good.left(good.size() / 2) << QStringLiteral("ZIP");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("файл пуст");
        QTest::newRow("a zip without a document")
            << makeContainer({{QStringLiteral("a.txt"), "x"}}) << QStringLiteral("word/document.xml");
        QTest::newRow("broken XML") << makeContainer({{QStringLiteral("word/document.xml"),
                                                       "<w:document><w:body><w:p></w:document>"}})
                                    << QStringLiteral("XML");
    }
    void damagedFileRefused() {
        QFETCH(QByteArray, file);
        QFETCH(QString, says);
        try {
            fillTemplate(file, kValues);
            QFAIL("filled");
        } catch (const Error &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Файл шаблона повреждён")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(says), qPrintable(e.message()));
        }
    }

    // Templates other programs wrote (tests/documents/fixtures): a .docx as
    // Word writes its runs (rsid attributes, proofing marks, a bookmark, a
    // tracked deletion and insertion, a header), and a .docx and an .odt
    // saved by LibreOffice. Filling one whose changed part lies behind the
    // larger part of the archive made libzip free bytes it did not own. A
    // value split between plain braces and a formatted name takes the name's
    // formatting; parts without placeholders come back byte for byte.
    void otherProgramsTemplates_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("formattedValue"); // in the first changed part
        QTest::addColumn<QString>("untouchedPart");
        QTest::newRow("Word's runs")
            << "word-runs.docx"
            << "ИСКОВОЕ ЗАЯВЛЕНИЕ\nИстец: Иванов Иван Иванович.\nДело А40-1234/2026 в Арбитражный суд г. "
               "Москвы.\nОтветчик\nООО «Ромашка & Ко» <VIP>\n15.12.2026{{Неизвестное поле}}\nДело № Ю-17"
            << QByteArray("<w:rPr><w:b/><w:bCs/></w:rPr><w:t xml:space=\"preserve\">Иванов Иван Иванович</w:t>")
            << "word/styles.xml";
        QTest::newRow("LibreOffice .docx")
            << "libreoffice-template.docx"
            << "ДОВЕРЕННОСТЬ\nИстец: Иванов Иван Иванович, ответчик: ООО «Ромашка & Ко» <VIP>.\nДело\n"
               "А40-1234/2026\nДата: 15.12.2026{{Неизвестное поле}}\nЮрист: Петрова А. В."
            << QByteArray("<w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">Иванов Иван Иванович</w:t>")
            << "word/styles.xml";
        QTest::newRow("LibreOffice .odt")
            << "libreoffice-template.odt"
            << "ДОВЕРЕННОСТЬ\nИстец: Иванов Иван Иванович, ответчик: ООО «Ромашка & Ко» <VIP>.\nДело\n"
               "А40-1234/2026\nДата: 15.12.2026{{Неизвестное поле}}\nЮрист: Петрова А. В."
            << QByteArray("<text:span text:style-name=\"T1\">Иванов Иван Иванович</text:span>") << "settings.xml";
    }
    void otherProgramsTemplates() {
        QFETCH(QString, file);
        QFETCH(QString, text);
        QFETCH(QByteArray, formattedValue);
        QFETCH(QString, untouchedPart);
        QFile f(qEnvironmentVariable("VENDRAKE_SOURCE_DIR") + QStringLiteral("/tests/documents/fixtures/") + file);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
        const QByteArray original = f.readAll();
        QMap<QString, QString> values = kValues;
        values.insert(QStringLiteral("Истец"), QStringLiteral("Иванов Иван Иванович"));
        values.insert(QStringLiteral("Ответчик"), kValues.value(QStringLiteral("Клиент")));
        values.insert(QStringLiteral("Номер дела у юриста"), QStringLiteral("Ю-17"));
        values.insert(QStringLiteral("Юрист"), QStringLiteral("Петрова А. В."));
        const FillResult r = fillTemplate(original, values);
        QCOMPARE(officeText(r.file), text);
        QCOMPARE(r.unknown, QStringList{QStringLiteral("{{Неизвестное поле}}")});
        const char *body = r.format == OfficeFormat::Docx ? "word/document.xml" : "content.xml";
        QVERIFY2(part(r.file, body).contains(formattedValue), part(r.file, body).constData());
        const QByteArray untouched = untouchedPart.toUtf8();
        QVERIFY(!part(original, untouched.constData()).isEmpty());
        QCOMPARE(part(r.file, untouched.constData()), part(original, untouched.constData()));
        // Filled again (a filled file is a template too) and read back.
        QCOMPARE(officeText(fillTemplate(r.file, values).file), text);
    }

    // The demo templates' writer makes a .docx the filler reads, heading,
    // header and footer included.
    void madeDocxFills() {
        const QByteArray file = makeDocx(QStringLiteral("ДОВЕРЕННОСТЬ"), {QStringLiteral("Я, {{Клиент}}, & ...")},
                                         QStringLiteral("Дело {{Номер дела}}"), QStringLiteral("{{Сегодня}}"));
        const FillResult r = fillTemplate(file, kValues);
        QCOMPARE(r.replaced, 3);
        QCOMPARE(officeText(r.file), QStringLiteral("ДОВЕРЕННОСТЬ\nЯ, ООО «Ромашка & Ко» <VIP>, & ...\nДело "
                                                    "А40-1234/2026\n15.12.2026"));
    }
};

QTEST_GUILESS_MAIN(TestOfficeFile)
#include "test_officefile.moc"
