/*
 * Checks how the main window's place, size, state and panel width are written to a sectioned text
 * file and read back. Layouts go out through layoutSections() and LayoutFile::serialize() or
 * write(), and come back through parse() or read() and then resolveLayout(), which swaps unusable
 * values for those of a design layout. The size for a first start is computed separately, from the
 * screen alone. Damaged or extreme files must still end in a window that can be seen, so most rows
 * of the resolve test are bad input.
 */
#include "shell/core/layoutstore.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace vd;

class TestLayoutStore : public QObject {
    Q_OBJECT
private slots:
    void fileForm();
    void textEscapesRoundTrip();
    void resolve_data();
    void resolve();
    void rewriteEmptiesFile();
    void firstStartSize_data();
    void firstStartSize();
};

// A first start fills most of the screen: the design size only where the
// screen is small, and never more than the screen holds.
void TestLayoutStore::firstStartSize_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("size");
    // 85% of the screen each way: 1600 x 0.85 = 1360 and 1000 x 0.85 = 850.
    QTest::newRow("1600 x 1000") << QRect(0, 0, 1600, 1000) << QSize(1360, 850);
    // 85% of the width is 1632, which is held to 1600, while the height stays at 1040 x 0.85 =
    // 884. The sides are limited independently, and the screen's offset of 40 plays no part.
    QTest::newRow("1920 x 1040 beside a panel") << QRect(0, 40, 1920, 1040) << QSize(1600, 884);
    QTest::newRow("4K") << QRect(0, 0, 3840, 2160) << QSize(1600, 1000);
    QTest::newRow("smaller than the design") << QRect(0, 0, 800, 480) << QSize(800, 480);
    // 85% would be 850 x 476, less than the design size, so the design size is taken; it still
    // fits the screen.
    QTest::newRow("just above the design") << QRect(0, 0, 1000, 560) << QSize(920, 508);
    QTest::newRow("no screen") << QRect() << QSize(920, 508);
}

void TestLayoutStore::firstStartSize() {
    QFETCH(QRect, available);
    QFETCH(QSize, size);
    // The vd:: is needed: inside this class the plain name means the test slot, which hides the
    // function.
    QCOMPARE(vd::firstStartSize(QSize(920, 508), available), size);
}

void TestLayoutStore::fileForm() {
    WindowLayout l;
    l.geometry = QRect(100, 50, 936, 547);
    l.windowState = QStringLiteral("wsMaximized");
    l.panelWidth = 250;
    const QByteArray text = LayoutFile::serialize(layoutSections(l, true));
    // Compared byte for byte: properties in alphabetical order, text in quotes, numbers bare, and
    // an empty line between sections but none after the last.
    QCOMPARE(text, QByteArray("[MainFrm: TMainFrm]\nHeight=547\nLeft=100\nPosition=\"poDesigned\"\nTop=50\n"
                              "Width=936\nWindowState=\"wsMaximized\"\n\n[Panel1: TPanel]\nWidth=250\n"));
    QVERIFY(LayoutFile::serialize(layoutSections(l, false)).contains("Position=\"poDesktopCenter\""));
}

void TestLayoutStore::textEscapesRoundTrip() {
    LayoutSection s{QStringLiteral("X"), QStringLiteral("TX"), {}};
    // Holds each character that could break a quoted value on one line: backslash, quote, line
    // break and tab, together with letters outside ASCII.
    const QString tricky = QStringLiteral("C:\\путь\\\"файл\"\nвторая\tстрока");
    s.properties.emplace_back(QStringLiteral("Caption"), tricky);
    const QByteArray text = LayoutFile::serialize({s});
    QVERIFY(text.contains("C:\\\\"));
    QVERIFY(text.contains("\\n"));
    QVERIFY(text.contains("\\t"));
    const auto back = LayoutFile::parse(text);
    QCOMPARE(back.size(), size_t(1));
    QCOMPARE(*back[0].text(QStringLiteral("Caption")), tricky);
}

void TestLayoutStore::resolve_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("centred");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("panel");
    const QRect design(0, 0, 920, 508);
    // The test sets no panel width in its design layout; 217 is what every row without a usable
    // stored width expects.
    QTest::newRow("missing file") << QByteArray() << design << true << "wsNormal" << 217;
    QTest::newRow("stored") << QByteArray("[MainFrm: TMainFrm]\nHeight=600\nLeft=40\nPosition=\"poDesigned\"\nTop=30\n"
                                          "Width=1000\nWindowState=\"wsMaximized\"\n[Panel1: TPanel]\nWidth=300\n")
                            << QRect(40, 30, 1000, 600) << false << "wsMaximized" << 300;
    // Height and Left were complete and are kept, and the cut "Posi" is ignored. Top and Width
    // come from the design, and without a Position the window is centred.
    QTest::newRow("truncated") << QByteArray("[MainFrm: TMainFrm]\nHeight=600\nLeft=40\nPosi") << QRect(40, 0, 920, 600)
                               << true << "wsNormal" << 217;
    QTest::newRow("not numbers") << QByteArray("[MainFrm: TMainFrm]\nHeight=tall\nWidth=\"wide\"\nLeft=1e3\n"
                                               "[Panel1: TPanel]\nWidth=abc\n")
                                 << design << true << "wsNormal" << 217;
    // The stored size would fit, but a window that touches no screen loses its whole geometry,
    // size included.
    QTest::newRow("off every screen")
        << QByteArray("[MainFrm: TMainFrm]\nLeft=5000\nTop=4000\nPosition=\"poDesigned\"\nWidth=800\nHeight=500\n")
        << design << true << "wsNormal" << 217;
    // A width that is too small is replaced by 217, not raised to the limit.
    QTest::newRow("panel too narrow") << QByteArray("[Panel1: TPanel]\nWidth=50\n") << design << true << "wsNormal"
                                      << 217;
    // Numbers at the limits of an int must not overflow the rectangle.
    QTest::newRow("int limits, off screen")
        << QByteArray("[MainFrm: TMainFrm]\nLeft=2147483647\nTop=-2147483648\nPosition=\"poDesigned\"\n"
                      "Width=2147483647\nHeight=2147483647\n")
        << design << true << "wsNormal" << 217;
    // The window starts on the screen, so it is cut to the screen's size and keeps its place. The
    // panel width is not cut but replaced.
    QTest::newRow("int limits, on screen")
        << QByteArray("[MainFrm: TMainFrm]\nLeft=0\nTop=0\nPosition=\"poDesigned\"\n"
                      "Width=2147483647\nHeight=2147483647\n[Panel1: TPanel]\nWidth=2147483647\n")
        << QRect(0, 0, 1920, 1080) << false << "wsNormal" << 217;
    QTest::newRow("unknown state") << QByteArray("[MainFrm: TMainFrm]\nWindowState=\"wsHuge\"\n") << design << true
                                   << "wsNormal" << 217;
}

void TestLayoutStore::resolve() {
    QFETCH(QByteArray, file);
    QFETCH(QRect, geometry);
    QFETCH(bool, centred);
    QFETCH(QString, state);
    QFETCH(int, panel);
    WindowLayout design;
    design.geometry = QRect(0, 0, 920, 508);
    design.windowState = QStringLiteral("wsNormal");
    const WindowLayout r = resolveLayout(LayoutFile::parse(file), design, {QRect(0, 0, 1920, 1080)}, 200);
    QCOMPARE(r.geometry, geometry);
    QCOMPARE(r.centred, centred);
    QCOMPARE(r.windowState, state);
    QCOMPARE(r.panelWidth, panel);
}

void TestLayoutStore::rewriteEmptiesFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("PropertiesStore.ini"));
    {
        // The block closes the file, which puts the old section on disk before the layout is
        // written over it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Old: TOld]\nX=1\n");
    }
    WindowLayout l;
    l.geometry = QRect(1, 2, 600, 400);
    LayoutFile::write(path, layoutSections(l, true));
    const auto back = LayoutFile::read(path);
    // Just the two sections of the layout remain, so write() replaces the file and does not merge
    // into it.
    QCOMPARE(back.size(), size_t(2));
    QVERIFY(!LayoutFile::find(back, QStringLiteral("Old")));
}

QTEST_GUILESS_MAIN(TestLayoutStore)
#include "test_layoutstore.moc"
