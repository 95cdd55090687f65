/*
 * Turns the main window's layout into INI text and back, and settles what a stored layout means on
 * the screens at hand. On the way out, layoutSections builds two sections, and LayoutFile::write
 * serializes them for an atomic write. On the way in, LayoutFile::read parses the file and
 * resolveLayout lays the values it accepts over the design layout. Parsing drops what it cannot
 * read instead of failing, and no state is kept between calls.
 */
#include "layoutstore.h"

#include "data/error.h"
#include "platform/atomicfile.h"

#include <QFile>

#include <algorithm>

namespace vd {

namespace {

// The escaped line breaks keep a value on one line, which matters because parse splits the text at
// line feeds before it looks at quotes.
QString quote(const QString &text) {
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (QChar c : text) {
        if (c == u'\\')
            out += QLatin1String("\\\\");
        else if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\t')
            out += QLatin1String("\\t");
        else if (c == u'"')
            out += QLatin1String("\\\"");
        else if (c == u'\r')
            out += QLatin1String("\\r");
        else
            out += c;
    }
    out += QLatin1Char('"');
    return out;
}

// Undoes quote(); nullopt tells parse that the value is not a quoted text and may be a number. The
// size test is needed because a lone quote both starts and ends with one.
std::optional<QString> unquote(const QString &value) {
    if (value.size() < 2 || !value.startsWith(u'"') || !value.endsWith(u'"'))
        return std::nullopt;
    QString out;
    for (qsizetype i = 1; i < value.size() - 1; ++i) {
        QChar c = value[i];
        if (c == u'\\' && i + 1 < value.size() - 1) {
            // Takes the second character together with the backslash, so two backslashes and an n
            // give a backslash and an n, not a line feed. An unknown escape such as \x gives the
            // bare x.
            const QChar n = value[++i];
            if (n == u'n')
                c = u'\n';
            else if (n == u't')
                c = u'\t';
            else if (n == u'r')
                c = u'\r';
            else
                c = n;
        }
        out += c;
    }
    return out;
}

} // namespace

// Key and type must both match: an entry of the same name with a quoted value is passed over, and
// the first whole number under the key wins.
std::optional<int> LayoutSection::number(const QString &key) const {
    for (const auto &[k, v] : properties)
        if (k.compare(key, Qt::CaseInsensitive) == 0 && v.typeId() == QMetaType::Int)
            return v.toInt();
    return std::nullopt;
}

std::optional<QString> LayoutSection::text(const QString &key) const {
    for (const auto &[k, v] : properties)
        if (k.compare(key, Qt::CaseInsensitive) == 0 && v.typeId() == QMetaType::QString)
            return v.toString();
    return std::nullopt;
}

QByteArray LayoutFile::serialize(const std::vector<LayoutSection> &sections) {
    QString out;
    for (const LayoutSection &s : sections) {
        if (!out.isEmpty())
            out += QLatin1Char('\n');
        out += QLatin1Char('[') + s.object + QStringLiteral(": ") + s.className + QStringLiteral("]\n");
        for (const auto &[key, value] : s.properties) {
            out += key + QLatin1Char('=');
            out += value.typeId() == QMetaType::Int ? QString::number(value.toInt()) : quote(value.toString());
            out += QLatin1Char('\n');
        }
    }
    return out.toUtf8();
}

std::vector<LayoutSection> LayoutFile::parse(const QByteArray &text) {
    std::vector<LayoutSection> sections;
    const QString all = QString::fromUtf8(text);
    for (QString line : all.split(QLatin1Char('\n'))) {
        // Trimming also removes the carriage return of a file with CR LF line ends. Blanks inside
        // a quoted value lie between the quotes and survive.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']'))
                continue;
            const QString name = line.mid(1, line.size() - 2);
            const qsizetype sep = name.indexOf(QStringLiteral(": "));
            LayoutSection s;
            s.object = sep < 0 ? name.trimmed() : name.left(sep).trimmed();
            s.className = sep < 0 ? QString() : name.mid(sep + 2).trimmed();
            sections.push_back(std::move(s));
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // A line without a key, or one before the first section header, belongs nowhere; the test
        // also keeps back() below from being called on an empty vector.
        if (eq <= 0 || sections.empty())
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (auto t = unquote(value)) {
            sections.back().properties.emplace_back(key, *t);
        } else {
            bool ok = false;
            const int n = value.toInt(&ok);
            if (ok)
                sections.back().properties.emplace_back(key, n);
            // anything else is not a value of ours: skipped
        }
    }
    return sections;
}

std::vector<LayoutSection> LayoutFile::read(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return parse(f.readAll());
}

void LayoutFile::write(const QString &path, const std::vector<LayoutSection> &sections) {
    platform::writeFileAtomically(path, serialize(sections));
}

// The result points into the caller's vector and is valid only while that vector is left
// unchanged. Of two sections with one name the first is used.
const LayoutSection *LayoutFile::find(const std::vector<LayoutSection> &sections, const QString &object) {
    for (const LayoutSection &s : sections)
        if (s.object.compare(object, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

QSize firstStartSize(QSize design, const QRect &available) {
    if (available.isEmpty())
        return design;
    // Takes 85 percent of the room, held between the designed and the comfortable size: 1920 gives
    // 1632, cut to 1600, and 1040 gives 884. The max keeps the upper bound from falling below the
    // lower one, which std::clamp requires.
    const auto fit = [](int designed, int room, int comfortable) {
        const int wanted = std::clamp(room * 17 / 20, designed, std::max(designed, comfortable));
        // Comes last so that the screen wins over the design: designed 900 in a room of 800 gives
        // 800.
        return std::min(wanted, room);
    };
    return {fit(design.width(), available.width(), 1600), fit(design.height(), available.height(), 1000)};
}

WindowLayout resolveLayout(const std::vector<LayoutSection> &sections, const WindowLayout &design,
                           const std::vector<QRect> &screens, int minimumPanelWidth) {
    // Stored numbers are clamped before any rectangle arithmetic: a QRect
    // keeps its right edge as left + width - 1, which overflows an int for
    // values near its limits. The limit is the largest size of a widget.
    static constexpr int kLimit = (1 << 24) - 1;
    const auto coordinate = [](int v) { return std::clamp(v, -kLimit, kLimit); };
    const auto extent = [](int v) { return std::min(v, kLimit); };
    WindowLayout r = design;
    if (const LayoutSection *w = LayoutFile::find(sections, QStringLiteral("MainFrm"))) {
        QRect g = design.geometry;
        if (auto v = w->number(QStringLiteral("Height")); v && *v > 0)
            g.setHeight(extent(*v));
        if (auto v = w->number(QStringLiteral("Left")))
            g.moveLeft(coordinate(*v));
        if (auto v = w->text(QStringLiteral("Position")))
            r.centred = *v == QLatin1String("poDesktopCenter") || *v == QLatin1String("poScreenCenter");
        if (auto v = w->number(QStringLiteral("Top")))
            g.moveTop(coordinate(*v));
        if (auto v = w->number(QStringLiteral("Width")); v && *v > 0)
            g.setWidth(extent(*v));
        if (auto v = w->text(QStringLiteral("WindowState"));
            v && (*v == QLatin1String("wsNormal") || *v == QLatin1String("wsMinimized") ||
                  *v == QLatin1String("wsMaximized")))
            r.windowState = *v;
        r.geometry = g;
        // The window must be reachable: its title bar has to lie on a screen.
        if (!r.centred) {
            // The place is judged by a strip 24 pixels high along the top edge, of which 48 pixels
            // in width must lie on one screen. On a screen 1920 wide, a window 800 wide at left
            // 1900 shows 20 and is moved back; at 1800 it shows 120 and stays.
            const QRect titleBar(g.left(), g.top(), g.width(), 24);
            bool visible = false;
            for (const QRect &s : screens)
                if (s.intersects(titleBar) && s.intersected(titleBar).width() >= 48)
                    visible = true;
            if (!visible) {
                // The stored size goes together with the stored place; windowState and the panel's
                // width are still taken.
                r.geometry = design.geometry;
                r.centred = true;
            }
        }
        // A window larger than every screen is shrunk to the largest one.
        int maxW = 0, maxH = 0;
        // With no screens both maxima stay 0, and the test below then leaves the size alone.
        for (const QRect &s : screens) {
            maxW = std::max(maxW, s.width());
            maxH = std::max(maxH, s.height());
        }
        if (maxW > 0 && (r.geometry.width() > maxW || r.geometry.height() > maxH))
            r.geometry.setSize(QSize(std::min(r.geometry.width(), maxW), std::min(r.geometry.height(), maxH)));
    }
    // A panel width out of range is ignored, not clamped: below the minimum, or 4000 and more, the
    // design width stays.
    if (const LayoutSection *p = LayoutFile::find(sections, QStringLiteral("Panel1")))
        if (auto v = p->number(QStringLiteral("Width")); v && *v >= minimumPanelWidth && *v < 4000)
            r.panelWidth = *v;
    return r;
}

// The key names must match those resolveLayout looks up. Until the window has been shown,
// poDesktopCenter is stored and the next reading centres it; with poDesigned the stored Left and
// Top count.
std::vector<LayoutSection> layoutSections(const WindowLayout &l, bool shownOnce) {
    LayoutSection w{QStringLiteral("MainFrm"), QStringLiteral("TMainFrm"), {}};
    w.properties = {
        {QStringLiteral("Height"), l.geometry.height()},
        {QStringLiteral("Left"), l.geometry.left()},
        {QStringLiteral("Position"),
         QString(shownOnce ? QStringLiteral("poDesigned") : QStringLiteral("poDesktopCenter"))},
        {QStringLiteral("Top"), l.geometry.top()},
        {QStringLiteral("Width"), l.geometry.width()},
        {QStringLiteral("WindowState"), l.windowState.isEmpty() ? QStringLiteral("wsNormal") : l.windowState}};
    LayoutSection p{QStringLiteral("Panel1"), QStringLiteral("TPanel"), {{QStringLiteral("Width"), l.panelWidth}}};
    return {w, p};
}

} // namespace vd
