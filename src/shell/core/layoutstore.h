#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace vd {

// The layout file: an INI text in UTF-8 with one section per stored object,
// named "<object name>: <class name>", one key per property. Whole numbers
// are written bare; names of enumerated values and texts are written between
// double quotes with a backslash doubled, a line break as \n and a tab as \t.
struct LayoutSection {
    QString object;
    QString className;
    // In file order; an int is a number, a QString a quoted text or name.
    std::vector<std::pair<QString, QVariant>> properties;

    std::optional<int> number(const QString &key) const;
    std::optional<QString> text(const QString &key) const;
};

class LayoutFile {
public:
    static QByteArray serialize(const std::vector<LayoutSection> &sections);
    // Lenient: lines that do not parse are skipped, so a truncated or edited
    // file keeps whatever can still be read.
    static std::vector<LayoutSection> parse(const QByteArray &text);
    // A missing or unreadable file gives no sections.
    static std::vector<LayoutSection> read(const QString &path);
    // Empties the file and writes every section anew, atomically.
    static void write(const QString &path, const std::vector<LayoutSection> &sections);

    static const LayoutSection *find(const std::vector<LayoutSection> &sections, const QString &object);
};

// The main window's stored layout, resolved against design values.
struct WindowLayout {
    QRect geometry;      // frame position and client size
    bool centred = true; // "poDesktopCenter": centred until first shown
    QString windowState; // "wsNormal", "wsMinimized" or "wsMaximized"
    int panelWidth = 217;
};

// Reads the properties in order (Height, Left, Position, Top, Width,
// WindowState; the panel's Width); any missing or non-numeric value keeps
// the design value, and a stored place that lies on no screen falls back to
// the design place (centred), so the window can always be seen.
WindowLayout resolveLayout(const std::vector<LayoutSection> &sections, const WindowLayout &design,
                           const std::vector<QRect> &screens, int minimumPanelWidth);

// The size a first start (no stored layout) gives the main window: most of
// the screen's available area, so the ledger's columns and sums are seen
// whole, but never smaller than the design size nor larger than the screen,
// and no larger than a comfortable 1600 × 1000 on a very large screen.
QSize firstStartSize(QSize design, const QRect &available);

std::vector<LayoutSection> layoutSections(const WindowLayout &layout, bool shownOnce);

} // namespace vd
