/*
 * Lays out a ConflictDialog on the real screen and measures its header, once with a short case
 * title and once with a very long one. The same conflict is listed twice, so measuring the first
 * row is enough for both. The checks go from the outside in: the dialog fits the screen, the
 * columns fit the list, and each column but the title fits its text.
 */
#include "search/conflictdialog.h"

#include <QHeaderView>
#include <QScreen>
#include <QTreeWidget>
#include <QtTest>

using namespace vd;

class TestConflictDialog : public QObject {
    Q_OBJECT
private slots:
    // Every column of the list is seen whole: the dialog grows to hold
    // them, and on a screen too narrow the case's title gives up the room,
    // never the client's columns at the right.
    void everyColumnSeen_data() {
        QTest::addColumn<QString>("caseTitle");
        QTest::newRow("short title") << QStringLiteral("А40-10233/2026");
        QTest::newRow("title longer than the screen")
            << QStringLiteral("А40-10233/2026 ООО «Северная строительная компания» против ООО «Южный торговый "
                              "дом» о взыскании задолженности по договору поставки и неустойки");
    }
    void everyColumnSeen() {
        QFETCH(QString, caseTitle);
        ConflictDialog d;
        const search::Conflict c{QStringLiteral("ООО «Юг»"),
                                 QStringLiteral("{00000000-0000-0000-0000-000000000001}"),
                                 caseTitle,
                                 QStringLiteral("21.10.2026"),
                                 QStringLiteral("ООО «Юг»"),
                                 QStringLiteral("Ответчик"),
                                 QStringLiteral("Петров Александр Сергеевич"),
                                 QStringLiteral("Третье лицо")};
        d.setConflicts(ConflictDialog::Mode::Warning, {c, c});
        d.show();
        // Sizes are read only after the window is exposed, since the layout may still change
        // before that.
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QTreeWidget *list = d.list();
        QHeaderView *header = list->header();
        const int last = header->count() - 1;
        QVERIFY(d.width() <= d.screen()->availableGeometry().width());
        // Position plus size is the right edge of the last column in viewport coordinates; beyond
        // the viewport's width it would be cut off or need scrolling.
        QVERIFY2(header->sectionViewportPosition(last) + header->sectionSize(last) <= list->viewport()->width(),
                 "the last column runs past the list's edge");
        for (int col = 0; col <= last; ++col) {
            if (col == 1)
                continue; // the case's title may give up room
            // The wider of the heading and the cell's text decides, with 6 pixels added to the
            // text for the cell's margins.
            const int need = std::max(header->sectionSizeHint(col),
                                      list->fontMetrics().horizontalAdvance(list->topLevelItem(0)->text(col)) + 6);
            QVERIFY2(header->sectionSize(col) >= need,
                     qPrintable(header->model()->headerData(col, Qt::Horizontal).toString()));
        }
    }
};

QTEST_MAIN(TestConflictDialog)
#include "test_conflictdialog.moc"
