/*
 * Checks how LngTranslator turns the sections of a .lng file into answers for Qt's own texts, and
 * how loadTranslation installs it in the application. Most tests write bytes to a numbered file,
 * load it into a local translator and ask translate for a context and a source text. An empty
 * answer there means the file offered nothing. The start-up test differs: it works on the
 * translator installed in the application, so its three loads build on one another and must stay
 * in order.
 */
#include "data/error.h"
#include "platform/translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using vd::platform::LngTranslator;

class TestTranslation : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Numbers the files t1.lng, t2.lng and so on, since all tests share one folder.
    int m_n = 0;

    QString write(const QByteArray &bytes, const QString &name = QString()) {
        const QString path = m_dir.filePath(name.isEmpty() ? QStringLiteral("t%1.lng").arg(++m_n) : name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
        return path;
    }

private slots:
    // The two columns are the answers expected for "Cancel" and "&Undo"; an empty one means that
    // the file has no entry in the section used.
    void sectionsAndOverrides_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("undo");
        QTest::newRow("Russian section") << QByteArray("[1049]\nButtonCancel=\"Отмена\"\nEditUndo=\"&Отменить\"\n")
                                         << "Отмена"
                                         << "&Отменить";
        // Section 1049 is used though it comes second, and "Cancel!" from 1033 is dropped.
        QTest::newRow("Russian chosen over an earlier language")
            << QByteArray("[1033]\nButtonCancel=\"Cancel!\"\n[1049]\nButtonCancel=\"Отмена\"\n") << "Отмена"
            << "";
        // Without section 1049 the first one in the file is taken, here 1058, and the later 1033
        // is not mixed in.
        QTest::newRow("first language without Russian")
            << QByteArray("[1058]\nButtonCancel=\"Скасувати\"\n[1033]\nButtonCancel=\"Cancel!\"\n") << "Скасувати"
            << "";
        // The custom section wins although it stands before the language section, so order in the
        // file does not decide. It replaces single entries only: ButtonCancel still comes from
        // 1049.
        QTest::newRow("custom strings override")
            << QByteArray("[Custom Resource Strings]\nEditUndo=\"Назад\"\n[1049]\nEditUndo=\"&Отменить\"\n"
                          "ButtonCancel=\"Отмена\"\n")
            << "Отмена"
            << "Назад";
        // The outer quotes delimit the value and each doubled quote inside stands for one, so
        // """Нет""" is read as "Нет" with its quotes kept.
        QTest::newRow("comments, blanks, CR LF, BOM, doubled quote")
            << QByteArray("\xEF\xBB\xBF; comment\r\n\r\n  [1049]  \r\nButtonCancel = \"\"\"Нет\"\"\" \r\n") << "\"Нет\""
            << "";
        QTest::newRow("unknown names ignored")
            << QByteArray("[1049]\nsdxSomething=\"x\"\nButtonCancel=\"Отмена\"\n") << "Отмена"
            << "";
        QTest::newRow("empty file") << QByteArray() << ""
                                    << "";
    }
    void sectionsAndOverrides() {
        QFETCH(QByteArray, file);
        QFETCH(QString, cancel);
        QFETCH(QString, undo);
        LngTranslator t;
        t.loadLng(write(file));
        QCOMPARE(t.translate("QPlatformTheme", "Cancel"), cancel);
        QCOMPARE(t.translate("QLineEdit", "&Undo"), undo);
        // One EditUndo entry has to serve both widget contexts that use the same source text.
        QCOMPARE(t.translate("QWidgetTextControl", "&Undo"), undo);
        QCOMPARE(t.translate("QLineEdit", "no such text"), QString());
    }

    // A malformed line is skipped and named; the entries around it stay.
    void malformedLinesAreSkipped_data() {
        QTest::addColumn<QByteArray>("file");
        // Holds the start of each expected message, in file order. Lines count from 1 and blank
        // ones are included: in the case without an equals sign the empty line is 2, so ButtonOK
        // is 3.
        QTest::addColumn<QStringList>("skipped");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("entry outside a section")
            << QByteArray("ButtonOK=\"OK\"\n[1049]\nButtonCancel=\"Отмена\"\n") << QStringList{"строка 1"} << "Отмена";
        QTest::newRow("no equals sign") << QByteArray("[1049]\n\nButtonOK\nButtonCancel=\"Отмена\"\n")
                                        << QStringList{"строка 3"} << "Отмена";
        // An open quote ends with its own line; if it ran on, it would swallow the ButtonCancel
        // entry below.
        QTest::newRow("unclosed quote") << QByteArray("[1049]\nButtonOK=\"OK\nButtonCancel=\"Отмена\"\n")
                                        << QStringList{"строка 2"} << "Отмена";
        // The entries under a broken section name go with it, unreported.
        QTest::newRow("unclosed section")
            << QByteArray("[1049]\nButtonCancel=\"Отмена\"\n[1033\nButtonCancel=\"Cancel!\"\n")
            << QStringList{"строка 3"} << "Отмена";
        QTest::newRow("two lines") << QByteArray("[1049]\nA\nButtonCancel=\"Отмена\"\nB\n")
                                   << QStringList{"строка 2", "строка 4"} << "Отмена";
    }
    void malformedLinesAreSkipped() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, skipped);
        QFETCH(QString, cancel);
        LngTranslator t;
        t.loadLng(write(file));
        // Equal sizes are required first, so the index in the loop below stays within both lists.
        // The colon added there keeps "строка 1" from matching "строка 10".
        QCOMPARE(t.skippedLines().size(), skipped.size());
        for (int i = 0; i < skipped.size(); ++i)
            QVERIFY2(t.skippedLines().at(i).startsWith(skipped.at(i) + QLatin1Char(':')),
                     qPrintable(t.skippedLines().join(QLatin1Char('|'))));
        QCOMPARE(t.translate("QPlatformTheme", "Cancel"), cancel);
    }

    void fileThatIsNoTextFails() {
        // The literal is split because E is a hexadecimal digit and would be read as part of \x7f.
        // The length of 10 is given because the text contains zero bytes, at which a plain C
        // string would end.
        const QString path = write(QByteArray("\x7f"
                                              "ELF\x02\x01\x01\0\0\0",
                                              10));
        LngTranslator t;
        // QFAIL returns from the test, so the catch is reached only when loadLng throws, and the
        // message must name the file.
        try {
            t.loadLng(path);
            QFAIL("loaded a binary file");
        } catch (const vd::Error &e) {
            QVERIFY2(e.message().contains(path), qPrintable(e.message()));
        }
    }

    void shippedFileCoversEveryName() {
        const QString shipped = qEnvironmentVariable("VENDRAKE_SOURCE_DIR") + QStringLiteral("/resources/Russian.lng");
        if (!QFile::exists(shipped))
            QSKIP("VENDRAKE_SOURCE_DIR is not set");
        LngTranslator t;
        t.loadLng(shipped);
        // Gathers all the names without a text, so that one failure lists them together; the set
        // shows a repeated name once.
        QSet<QString> missing;
        for (const auto &entry : LngTranslator::names()) {
            if (t.entries().value(entry.first).isEmpty())
                missing << entry.first;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(QStringList(missing.values()).join(QLatin1Char(' '))));
        QCOMPARE(t.translate("QPrintPreviewDialog", "Next page"), QStringLiteral("Следующая страница"));
        QVERIFY(t.translate("QFileDialog", "%1\nFile not found.\nPlease verify the correct file name was given.")
                    .contains(QLatin1Char('\n')));
    }

    // Start-up: a missing file leaves the toolkit's texts, a present file
    // wins over the toolkit's own translation, one with a malformed line is
    // installed without it and the line reported in one message.
    void loadingAtStartUp() {
        // A folder of its own, empty at first, so the first load finds no Russian.lng.
        QTemporaryDir folder;
        vd::platform::loadTranslation(folder.path());
        QVERIFY(!vd::platform::installedLngTranslator());
        // The toolkit's own Russian: standard buttons, the file dialog, and
        // the file dialog's kinds of entries its translation lacks.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Перейти к:"));
        QCOMPARE(QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms"),
                 QStringLiteral("Папка"));

        QFile f(folder.filePath(QStringLiteral("Russian.lng")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[1049]\nEditUndo=\"Отменить!\"\n");
        f.close();
        vd::platform::loadTranslation(folder.path());
        QVERIFY(vd::platform::installedLngTranslator());
        // The toolkit's Russian is still loaded, so this answer shows that the file is asked
        // first.
        QCOMPARE(QCoreApplication::translate("QLineEdit", "&Undo"), QStringLiteral("Отменить!"));

        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[1049]\nEditUndo=\"broken\nEditRedo=\"Вернуть!\"\n");
        f.close();
        try {
            vd::platform::loadTranslation(folder.path());
            QFAIL("a malformed line was not reported");
        } catch (const vd::Error &e) {
            QVERIFY2(e.message().contains(QDir::toNativeSeparators(f.fileName())) &&
                         e.message().contains(QStringLiteral("строка 2")),
                     qPrintable(e.message()));
        }
        // The exception comes after the installation and does not undo it: the sound entry of the
        // same file must already answer.
        QVERIFY(vd::platform::installedLngTranslator());
        QCOMPARE(QCoreApplication::translate("QLineEdit", "&Redo"), QStringLiteral("Вернуть!"));
        // The text of the earlier file must be gone, which shows that the new translator replaced
        // the old one instead of being added to it.
        QVERIFY(QCoreApplication::translate("QLineEdit", "&Undo") != QStringLiteral("Отменить!"));
    }
};

QTEST_GUILESS_MAIN(TestTranslation)
#include "test_translation.moc"
