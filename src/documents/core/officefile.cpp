/*
 * Reads, fills and builds .docx and .odt files wholly in memory. fillTemplate and officeText open
 * the bytes as an Archive, tell the format from the parts inside, parse the parts that hold text
 * and walk their paragraphs, joining the pieces of each so that text split over runs is seen
 * whole. fillTemplate then puts the changed parts back and closes the archive to get the new
 * bytes. In the other direction makeDocx composes a small document's parts and makeContainer zips
 * them. Failures are reported as Error with a Russian message.
 */
#include "officefile.h"

#include "data/error.h"

#include <QRegularExpression>

#include <pugixml.hpp>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace vd::documents {

namespace {

// A part larger than this is not a word-processor document's XML: refused
// before it is inflated into memory.
constexpr zip_uint64_t kLargestPart = zip_uint64_t(512) << 20;

// libzip's reason in Russian (its own words are English).
QString zipReason(zip_error_t *error) {
    switch (zip_error_code_zip(error)) {
    case ZIP_ER_NOZIP:
        return QStringLiteral("это не архив ZIP");
    case ZIP_ER_INCONS:
    case ZIP_ER_CRC:
    case ZIP_ER_EOF:
        return QStringLiteral("архив ZIP повреждён или обрезан");
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
        return QStringLiteral("архив сжат или зашифрован неизвестным способом");
    case ZIP_ER_MEMORY:
        return QStringLiteral("недостаточно памяти");
    default:
        return QStringLiteral("ошибка libzip %1").arg(zip_error_code_zip(error));
    }
}

// Builds the error without throwing it: callers write the throw themselves, so the compiler sees
// that the path ends there.
Error damaged(const QString &why) {
    return Error(QStringLiteral("Файл шаблона повреждён или не является документом .docx или .odt: %1").arg(why));
}

// A ZIP archive read from (and, when changed, written back to) memory.
class Archive {
public:
    explicit Archive(const QByteArray &bytes) {
        // libzip takes no bytes at all for an empty archive.
        if (bytes.isEmpty())
            throw damaged(QStringLiteral("файл пуст"));
        // libzip writes the changed archive back into this source, and when
        // it keeps the unchanged start of the old bytes it takes over (and
        // later frees) their buffer whatever the source was told: so it gets
        // a malloc()ed copy of its own to free, never the QByteArray's bytes.
        void *copy = std::malloc(size_t(bytes.size()));
        if (!copy)
            throw Error(QStringLiteral("Недостаточно памяти для документа"));
        std::memcpy(copy, bytes.constData(), size_t(bytes.size()));
        zip_error_t error;
        zip_error_init(&error);
        // The 1 hands the copy over to the source, which frees it from then on; it is freed by
        // hand below just when no source was created.
        m_source = zip_source_buffer_create(copy, zip_uint64_t(bytes.size()), 1, &error);
        if (!m_source)
            std::free(copy);
        // ZIP_CHECKCONS adds consistency checks on the archive's structure, so one that
        // contradicts itself is refused here rather than at a later read.
        if (m_source)
            m_zip = zip_open_from_source(m_source, ZIP_CHECKCONS, &error);
        // A constructor that throws gets no destructor call, so everything obtained so far is
        // released here. A failed open does not take over the source, and the reason is read
        // before zip_error_fini clears it.
        if (!m_zip) {
            const QString why = zipReason(&error);
            zip_error_fini(&error);
            if (m_source)
                zip_source_free(m_source);
            m_source = nullptr;
            throw damaged(why);
        }
        zip_error_fini(&error);
        // The open archive owns one reference to the source and gives it up on close or discard.
        // This second one belongs to the object and lets finish() read the bytes after the archive
        // is gone.
        zip_source_keep(m_source);
    }
    // Without a successful finish() the archive is discarded and its changes are lost; after one,
    // m_zip is null and just the source reference is left to release.
    ~Archive() {
        if (m_zip)
            zip_discard(m_zip);
        if (m_source)
            zip_source_free(m_source);
    }
    // A copy would release the same libzip handles a second time.
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;

    bool has(const char *name) const { return zip_name_locate(m_zip, name, 0) >= 0; }
    QStringList names() const {
        QStringList out;
        const zip_int64_t n = zip_get_num_entries(m_zip, 0);
        // zip_get_name can return null, for a deleted entry for instance; such an entry is
        // skipped.
        for (zip_int64_t i = 0; i < n; ++i)
            if (const char *name = zip_get_name(m_zip, zip_uint64_t(i), 0))
                out << QString::fromUtf8(name);
        return out;
    }
    QByteArray read(const QString &name) const {
        const QByteArray key = name.toUtf8();
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(m_zip, key.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            throw damaged(QStringLiteral("нет части %1").arg(name));
        // Checked against the size the archive declares, before a buffer of that size is
        // allocated.
        if (st.size > kLargestPart)
            throw damaged(QStringLiteral("часть %1 слишком велика").arg(name));
        // The unique_ptr closes the part on every way out, the throws below included.
        std::unique_ptr<zip_file_t, int (*)(zip_file_t *)> f(zip_fopen(m_zip, key.constData(), 0), zip_fclose);
        if (!f)
            throw damaged(
                QStringLiteral("часть %1 не читается (%2)").arg(name, QString::fromUtf8(zip_strerror(m_zip))));
        QByteArray out(qsizetype(st.size), Qt::Uninitialized);
        zip_int64_t got = 0;
        // zip_fread may deliver less than asked, so reading goes on until the declared size is
        // reached; an earlier end or an error throws, and the uninitialised rest of the buffer
        // never gets out.
        while (got < zip_int64_t(st.size)) {
            const zip_int64_t n = zip_fread(f.get(), out.data() + got, st.size - zip_uint64_t(got));
            if (n <= 0)
                throw damaged(QStringLiteral("часть %1 не читается (%2)")
                                  .arg(name, QString::fromUtf8(zip_file_strerror(f.get()))));
            got += n;
        }
        return out;
    }
    void replace(const QString &name, QByteArray bytes) {
        // libzip does not copy the buffer (the last argument of zip_source_buffer is 0) and reads
        // it when the archive is closed, so the bytes must live until then. A list keeps its
        // elements in place as more parts are added.
        m_kept.push_back(std::move(bytes));
        const QByteArray &data = m_kept.back();
        const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), 0);
        zip_source_t *s = zip_source_buffer(m_zip, data.constData(), zip_uint64_t(data.size()), 0);
        // After a successful replace the archive owns the source; on failure it is still ours and
        // is freed here.
        if (index < 0 || !s || zip_file_replace(m_zip, zip_uint64_t(index), s, ZIP_FL_ENC_UTF_8) != 0) {
            if (s)
                zip_source_free(s);
            throw Error(
                QStringLiteral("Не удалось записать часть %1: %2").arg(name, QString::fromUtf8(zip_strerror(m_zip))));
        }
    }
    // Writes the archive with its changes and returns its bytes.
    QByteArray finish() {
        // A failed close leaves the archive open, so its message can still be read and the
        // destructor discards it. When no part was replaced there is nothing to write, and the
        // source still holds the bytes it was given.
        if (zip_close(m_zip) != 0)
            throw Error(QStringLiteral("Не удалось собрать документ: %1").arg(QString::fromUtf8(zip_strerror(m_zip))));
        // A successful close has freed the archive; null keeps the destructor from discarding it
        // again. The reading methods need m_zip, so finish() must be the last call on the object.
        m_zip = nullptr;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_source_open(m_source) != 0)
            throw Error(QStringLiteral("Не удалось собрать документ"));
        QByteArray out;
        if (zip_source_stat(m_source, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
            out.resize(qsizetype(st.size));
            // A short read empties the result, which turns it into the error below instead of a
            // cut-off document.
            if (zip_source_read(m_source, out.data(), st.size) != zip_int64_t(st.size))
                out.clear();
        }
        zip_source_close(m_source);
        if (out.isEmpty())
            throw Error(QStringLiteral("Не удалось собрать документ"));
        return out;
    }

private:
    zip_source_t *m_source = nullptr;
    zip_t *m_zip = nullptr;
    std::list<QByteArray> m_kept; // the new parts, alive until the archive is written
};

// Goes by part names alone, Word's first: an archive holding both bodies counts as a .docx.
OfficeFormat formatOf(const Archive &zip) {
    if (zip.has("word/document.xml"))
        return OfficeFormat::Docx;
    if (zip.has("content.xml") && zip.has("mimetype"))
        return OfficeFormat::Odt;
    throw damaged(QStringLiteral("в архиве нет ни word/document.xml, ни content.xml"));
}

// The parts that hold text: the body, headers and footers (and a .docx's
// notes).
QStringList textParts(const Archive &zip, OfficeFormat format) {
    if (format == OfficeFormat::Odt) {
        QStringList out{QStringLiteral("content.xml")};
        // In an .odt the headers and footers sit in the page styles, in styles.xml, not in the
        // body.
        if (zip.has("styles.xml"))
            out << QStringLiteral("styles.xml");
        return out;
    }
    // The anchors keep out names such as word/_rels/document.xml.rels. The parts come in the order
    // of the archive's entries, which fillTemplate and officeText then follow.
    static const QRegularExpression part(
        QStringLiteral(R"(^word/(document|header\d*|footer\d*|footnotes|endnotes)\.xml$)"));
    QStringList out;
    for (const QString &name : zip.names())
        if (part.match(name).hasMatch())
            out << name;
    return out;
}

// parse_full keeps comments, processing instructions and the declaration, so a rewritten part does
// not lose them. parse_ws_pcdata keeps text made of blanks alone; without it a lone space between
// two spans or in a run of its own would vanish.
constexpr unsigned kParseOptions = pugi::parse_full | pugi::parse_ws_pcdata;

void parse(pugi::xml_document &doc, const QByteArray &xml, const QString &name) {
    // load_buffer works on a copy of its own, so the caller may pass a temporary.
    const pugi::xml_parse_result r = doc.load_buffer(xml.constData(), size_t(xml.size()), kParseOptions);
    if (!r)
        throw damaged(QStringLiteral("часть %1 не является правильным XML (%2, байт %3)")
                          .arg(name, QString::fromUtf8(r.description()))
                          .arg(r.offset));
}

QByteArray serialize(const pugi::xml_document &doc) {
    // pugixml delivers the output in chunks, which are collected here.
    struct Writer : pugi::xml_writer {
        QByteArray out;
        void write(const void *data, size_t size) override {
            out.append(static_cast<const char *>(data), qsizetype(size));
        }
    } writer;
    // format_raw adds no indentation, which could become part of the text. format_no_declaration
    // suppresses just the default declaration; one kept from the parsed part is still written.
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return writer.out;
}

bool isParagraph(const char *name, OfficeFormat format) {
    const std::string_view n(name);
    return format == OfficeFormat::Docx ? n == "w:p" : (n == "text:p" || n == "text:h");
}

// One piece of a paragraph's text: a .docx run's <w:t> element, or a text
// node of an .odt paragraph or span.
struct Piece {
    // A handle into the parsed tree, not a copy: setting text through it changes the document, and
    // it is good for as long as that document lives.
    pugi::xml_node node;
    QString text;
};

// A .docx piece is the element around the text, an .odt piece the text node itself; fillParagraph
// writes back with the same distinction.
QString pieceText(pugi::xml_node node, OfficeFormat format) {
    return QString::fromUtf8(format == OfficeFormat::Docx ? node.text().get() : node.value());
}

// The pieces of a paragraph in document order, without those of paragraphs
// nested in it (a text box, a note), which are paragraphs of their own.
void collectPieces(pugi::xml_node node, OfficeFormat format, std::vector<Piece> &out) {
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_element) {
            const std::string_view name(child.name());
            // forEachParagraph reaches the nested paragraph by itself; taking its text here as
            // well would list it twice and mix it into the outer sentence.
            if (isParagraph(child.name(), format))
                continue;
            // Text in a .docx is taken from these elements alone, so tabs, line breaks and field
            // codes add nothing to the joined text.
            if (format == OfficeFormat::Docx && name == "w:t") {
                out.push_back({child, pieceText(child, format)});
                continue;
            }
            // An annotation's paragraphs are skipped by the check above anyway; this also keeps
            // its author and date out of the surrounding sentence.
            if (format == OfficeFormat::Odt && name == "office:annotation")
                continue;
            collectPieces(child, format, out);
        } else if (format == OfficeFormat::Odt && child.type() == pugi::node_pcdata) {
            out.push_back({child, pieceText(child, format)});
        }
    }
}

// Calls f on a paragraph before going into it, so outer paragraphs come before nested ones. Since
// the walk goes on through the same node, f may change text and attributes but must not remove the
// node.
template <class F> void forEachParagraph(pugi::xml_node node, OfficeFormat format, const F &f) {
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element)
            continue;
        if (isParagraph(child.name(), format))
            f(child);
        forEachParagraph(child, format, f);
    }
}

const QRegularExpression &placeholderPattern() {
    // Braces are not allowed inside a name, so a stray opening pair does not swallow a later
    // placeholder: in "{{a {{Суд}}" just "{{Суд}}" matches.
    static const QRegularExpression re(QStringLiteral(R"(\{\{([^{}]*)\}\})"));
    return re;
}

// Blanks at the ends go and inner runs shrink to one space: "{{ Истец  (род.) }}" looks up "Истец
// (род.)". Keys of the values map have to be in this form.
QString placeholderName(const QString &inside) {
    QString name = inside;
    name.replace(QChar(0x00A0), QLatin1Char(' '));
    return name.simplified();
}

// Characters XML 1.0 cannot hold at all are dropped from a value; the
// writer escapes the rest.
QString xmlSafe(const QString &value) {
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r')
            continue;
        if (u == 0xFFFE || u == 0xFFFF)
            continue;
        out += c;
    }
    return out;
}

// A placeholder found in a paragraph's text: where it starts and ends, and
// where its name starts (the value goes into the run or span holding the
// name's first character, so it takes the name's formatting: a bold name
// between plain braces gives a bold value).
struct Match {
    // Offsets into the paragraph's joined text, with end exclusive: for "Суд: {{Суд}}" start is 5,
    // anchor 7 and end 12.
    qsizetype start, end, anchor;
    QString value;
};

// Fills the placeholders of one paragraph; returns how many.
int fillParagraph(pugi::xml_node paragraph, OfficeFormat format, const QMap<QString, QString> &values,
                  QStringList &unknown) {
    std::vector<Piece> pieces;
    collectPieces(paragraph, format, pieces);
    QString whole;
    for (const Piece &p : pieces)
        whole += p.text;
    if (!whole.contains(QLatin1String("{{")))
        return 0;
    std::vector<Match> matches;
    for (auto it = placeholderPattern().globalMatch(whole); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = placeholderName(m.captured(1));
        const auto value = values.constFind(name);
        // An unknown placeholder stays in the document as written. It is reported once, with its
        // braces, in the list shared by the whole template.
        if (value == values.constEnd()) {
            if (!unknown.contains(m.captured(0)))
                unknown << m.captured(0);
            continue;
        }
        // Skips blanks after the opening braces, which may sit in a different run from the name
        // itself.
        qsizetype anchor = m.capturedStart(1);
        while (anchor < m.capturedEnd(1) && whole.at(anchor).isSpace())
            ++anchor;
        matches.push_back({m.capturedStart(), m.capturedEnd(), anchor, xmlSafe(*value)});
    }
    if (matches.empty())
        return 0;
    // Rewrites the pieces one by one. Take "Истец {{Ис" and "тец}}," with the value "Иванов": the
    // match is 6 to 15 with anchor 8. The first piece (0 to 10) becomes "Истец Иванов"; the second
    // (10 to 16) has no anchor, moves at to 15 and keeps just ",".
    qsizetype start = 0;
    for (Piece &p : pieces) {
        // Counted from the text as it was read, not as rewritten, so the offsets in matches stay
        // valid whatever the length of the values.
        const qsizetype end = start + p.text.size();
        QString text;
        qsizetype at = start;
        bool changed = false;
        for (const Match &m : matches) {
            if (m.end <= start || m.start >= end)
                continue;
            changed = true;
            if (m.start > at)
                text += whole.mid(at, m.start - at);
            // The anchor lies in exactly one piece, so a placeholder spread over several runs gets
            // its value once.
            if (m.anchor >= start && m.anchor < end)
                text += m.value;
            at = qMax(at, qMin(m.end, end));
        }
        // A piece that no placeholder touches is not written at all and keeps its node as it was.
        if (!changed) {
            start = end;
            continue;
        }
        if (at < end)
            text += whole.mid(at, end - at);
        const QByteArray utf8 = text.toUtf8();
        if (format == OfficeFormat::Docx) {
            // Blanks at either end of a run's text are kept only so.
            if (!p.node.attribute("xml:space"))
                p.node.append_attribute("xml:space") = "preserve";
            p.node.text().set(utf8.constData());
        } else {
            p.node.set_value(utf8.constData());
        }
        start = end;
    }
    // Counts filled placeholders, not unknown ones; fillTemplate writes a part back just when this
    // adds up to more than zero.
    return int(matches.size());
}

// toHtmlEscaped replaces the angle brackets, the ampersand and the double quote with entities that
// XML predefines too.
QByteArray escaped(const QString &text) {
    return text.toHtmlEscaped().toUtf8();
}

} // namespace

// Zips the parts in the order given, which matters for an .odt, whose mimetype part must come
// first. A name given twice makes zip_file_add fail, and the whole call throws.
QByteArray makeContainer(const QList<QPair<QString, QByteArray>> &parts) {
    zip_error_t error;
    zip_error_init(&error);
    // The source starts empty and grows as libzip writes the archive into it; ZIP_TRUNCATE keeps
    // the open from looking for an existing archive there.
    zip_source_t *source = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t *zip = source ? zip_open_from_source(source, ZIP_TRUNCATE, &error) : nullptr;
    zip_error_fini(&error);
    if (!zip) {
        if (source)
            zip_source_free(source);
        throw Error(QStringLiteral("Не удалось создать архив"));
    }
    // As in Archive, the extra reference lets the bytes be read after zip_close has given up its
    // own.
    zip_source_keep(source);
    bool ok = true;
    for (const auto &[name, bytes] : parts) {
        // The bytes are not copied; they belong to the caller's list, which outlives the zip_close
        // below.
        zip_source_t *s = zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        const zip_int64_t index = s ? zip_file_add(zip, name.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (s)
                zip_source_free(s);
            ok = false;
            break;
        }
        // OpenDocument wants this part uncompressed, so that the type can be read straight from
        // the file's first bytes.
        if (name == QLatin1String("mimetype"))
            zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    QByteArray out;
    if (ok && zip_close(zip) == 0) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_source_open(source) == 0) {
            if (zip_source_stat(source, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
                out.resize(qsizetype(st.size));
                if (zip_source_read(source, out.data(), st.size) != zip_int64_t(st.size))
                    out.clear();
            }
            zip_source_close(source);
        }
    } else {
        // Reached when a part could not be added and when the close failed; in both cases the
        // archive is still open and has to be dropped.
        zip_discard(zip);
    }
    zip_source_free(source);
    // Failures after the archive was opened all end here with an empty result.
    if (out.isEmpty())
        throw Error(QStringLiteral("Не удалось создать архив"));
    return out;
}

// Builds a .docx with a bold centred heading and justified paragraphs. A header or footer, when
// not empty, has to appear in four places that agree: the reference in the section, the content
// type, the relationship with the same id, and the part itself. Adding another kind of part means
// touching the matching places.
QByteArray makeDocx(const QString &heading, const QStringList &paragraphs, const QString &header,
                    const QString &footer) {
    static const QByteArray ns = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                                 "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    static const QByteArray decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    auto para = [](const QString &text, bool title) {
        const QByteArray props =
            title ? "<w:pPr><w:jc w:val=\"center\"/></w:pPr>" : "<w:pPr><w:jc w:val=\"both\"/></w:pPr>";
        // The size is in half-points, so 28 means 14 pt.
        const QByteArray run = title ? "<w:rPr><w:b/><w:sz w:val=\"28\"/></w:rPr>" : "";
        return "<w:p>" + props + "<w:r>" + run + "<w:t xml:space=\"preserve\">" + escaped(text) + "</w:t></w:r></w:p>";
    };
    QByteArray body = decl + "<w:document " + ns + "><w:body>" + para(heading, true);
    for (const QString &p : paragraphs)
        body += para(p, false);
    QByteArray sect = "<w:sectPr>";
    if (!header.isEmpty())
        sect += "<w:headerReference w:type=\"default\" r:id=\"rIdHeader\"/>";
    if (!footer.isEmpty())
        sect += "<w:footerReference w:type=\"default\" r:id=\"rIdFooter\"/>";
    // Measures are in twentieths of a point: 11906 by 16838 is A4, and the margins come to about
    // 20 mm at top and bottom, 30 mm on the left and 15 mm on the right.
    sect += "<w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1134\" w:right=\"850\" w:bottom=\"1134\" "
            "w:left=\"1701\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr>";
    body += sect + "</w:body></w:document>";

    QByteArray types = decl + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                              "<Default Extension=\"rels\" "
                              "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                              "<Override PartName=\"/word/document.xml\" "
                              "ContentType=\"application/"
                              "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>";
    QByteArray rels = decl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    QList<QPair<QString, QByteArray>> parts;
    auto headerPart = [&](const char *kind, const QString &text) {
        // Comparing with a QByteArrayView compares the characters; two plain char pointers would
        // compare addresses.
        const QByteArray tag = kind == QByteArrayView("header") ? "w:hdr" : "w:ftr";
        return decl + "<" + tag + " " + ns + ">" + para(text, false) + "</" + tag + ">";
    };
    if (!header.isEmpty()) {
        types += "<Override PartName=\"/word/header1.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/>";
        rels += "<Relationship Id=\"rIdHeader\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" "
                "Target=\"header1.xml\"/>";
    }
    if (!footer.isEmpty()) {
        types += "<Override PartName=\"/word/footer1.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>";
        rels += "<Relationship Id=\"rIdFooter\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" "
                "Target=\"footer1.xml\"/>";
    }
    types += "</Types>";
    rels += "</Relationships>";
    parts << qMakePair(QStringLiteral("[Content_Types].xml"), types)
          << qMakePair(QStringLiteral("_rels/.rels"),
                       decl + "<Relationships "
                              "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
                              "Id=\"rId1\" "
                              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                              "officeDocument\" Target=\"word/document.xml\"/></Relationships>")
          << qMakePair(QStringLiteral("word/document.xml"), body)
          << qMakePair(QStringLiteral("word/_rels/document.xml.rels"), rels);
    if (!header.isEmpty())
        parts << qMakePair(QStringLiteral("word/header1.xml"), headerPart("header", header));
    if (!footer.isEmpty())
        parts << qMakePair(QStringLiteral("word/footer1.xml"), headerPart("footer", footer));
    return makeContainer(parts);
}

QString suffixOf(OfficeFormat format) {
    return format == OfficeFormat::Docx ? QStringLiteral("docx") : QStringLiteral("odt");
}

// Opens the archive just to look at its part names, and so throws for bytes that are no such
// document.
OfficeFormat officeFormat(const QByteArray &file) {
    const Archive zip(file);
    return formatOf(zip);
}

// The template's bytes stay untouched; the result is a new file. A damaged part throws and nothing
// is returned, even if earlier parts were already filled.
FillResult fillTemplate(const QByteArray &file, const QMap<QString, QString> &values) {
    Archive zip(file);
    FillResult out;
    out.format = formatOf(zip);
    for (const QString &name : textParts(zip, out.format)) {
        pugi::xml_document doc;
        parse(doc, zip.read(name), name);
        int replaced = 0;
        forEachParagraph(doc, out.format,
                         [&](pugi::xml_node p) { replaced += fillParagraph(p, out.format, values, out.unknown); });
        // A part without a filled placeholder is not serialized again, so its XML stays exactly as
        // in the template.
        if (replaced > 0)
            zip.replace(name, serialize(doc));
        out.replaced += replaced;
    }
    out.file = zip.finish();
    return out;
}

// Gives one line per paragraph, a nested one after the paragraph around it. Blank paragraphs are
// left out, but the lines kept are not trimmed.
QString officeText(const QByteArray &file) {
    const Archive zip(file);
    const OfficeFormat format = formatOf(zip);
    QStringList lines;
    for (const QString &name : textParts(zip, format)) {
        pugi::xml_document doc;
        parse(doc, zip.read(name), name);
        forEachParagraph(doc, format, [&](pugi::xml_node p) {
            std::vector<Piece> pieces;
            collectPieces(p, format, pieces);
            QString line;
            for (const Piece &piece : pieces)
                line += piece.text;
            if (!line.trimmed().isEmpty())
                lines << line;
        });
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace vd::documents
