/*
 * Tests the password in front of the payments: its hash form, checking, setting and removing it,
 * the lock that remembers it was given, and the window that asks for it. The stored value is
 * "pass" in a settings file that init() renews before every test and data row; store() arranges it
 * and stored() reads it back. Scripted prompts play the user in the table tests, handing out
 * prepared answers and recording each text shown, so a test can compare the whole dialogue as well
 * as its result. The window tests drive the real TPasswordFrm through queued answers.
 */
#include "data/error.h"
#include "payments/core/password.h"
#include "payments/frmpassword.h"
#include "payments/passwordanswer.h"
#include "platform/registry.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QtTest>

using vd::Registry;
namespace pw = vd::password;

namespace {

// Special texts of the tables: a cancelled prompt, an absent value, and a
// value that must be the hash form of the text after the colon.
const QString kCancel = QStringLiteral("<cancel>");
// For store() this means writing nothing, and stored() returns it when there is no value. An empty
// password that is present is a different state and is kept apart.
const QString kAbsent = QStringLiteral("<absent>");
// Alone it stands for the one hash of "Secret" in m_secretHash. With a text after it, as in
// "<hash>:Neu", it stands for any new hash that matches that text.
const QString kHashOf = QStringLiteral("<hash>:");

// The four prompts have texts of their own, so the recorded list also proves the order of the
// steps: setting a password over an existing one must show P, N, N2.
const QString P = pw::promptPassword();
const QString N = pw::promptNewPassword();
const QString N2 = pw::promptRepeatNewPassword();
const QString R = pw::promptConfirmRemoval();

// An unexpected extra prompt finds no answer left and counts as cancelled, but its text is still
// recorded. The comparison of the prompts then fails instead of the test waiting for input.
struct ScriptedPrompt {
    QStringList answers;
    QStringList shown;
    // The callback works on this object's lists, so the object must stay alive and in place as
    // long as the callback is used.
    pw::Prompt callback() {
        return [this](const QString &prompt) -> std::optional<QString> {
            shown << prompt;
            if (answers.isEmpty())
                return std::nullopt;
            const QString a = answers.takeFirst();
            if (a == kCancel)
                return std::nullopt;
            return a;
        };
    }
};

// The prompt that stays open until a text is accepted: each refused text is
// answered with wrongPassword() (recorded as a prompt shown).
struct ScriptedCheckedPrompt {
    // Answers not used up stay for the next prompt, which lets one list serve several passes of
    // the lock.
    QStringList answers;
    QStringList shown;
    // Returns true as soon as accept() takes an answer, and false on a cancel or when the answers
    // run out. One call may therefore use several answers, unlike the plain prompt above.
    pw::CheckedPrompt callback() {
        return [this](const QString &prompt, const pw::Accept &accept) {
            shown << prompt;
            while (!answers.isEmpty()) {
                const QString a = answers.takeFirst();
                if (a == kCancel)
                    return false;
                if (accept(a))
                    return true;
                shown << pw::wrongPassword();
            }
            return false;
        };
    }
};

} // namespace

class TestPassword : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Numbers the settings files, so that each test and each data row starts with one of its own
    // and without a password.
    int m_n = 0;
    // Made once for the whole run. Hashing "Secret" again gives another string, so tests that
    // expect the stored hash to be untouched must compare with exactly this one.
    QString m_secretHash;

    // Writes the text as it is, which makes a password in clear; only the bare hash marker is
    // replaced by m_secretHash. The absent state does not delete a value that is already there.
    void store(const QString &state) {
        if (state == kAbsent)
            return;
        Registry reg;
        reg.openKey(Registry::kProgramKey, true);
        reg.writeString(QStringLiteral("pass"), state == kHashOf ? m_secretHash : state);
    }
    // Opens a new Registry on each call, apart from the one the tested function was given. A
    // missing key and a missing value both read as absent.
    QString stored() {
        Registry reg;
        if (!reg.openKey(Registry::kProgramKey, false) || !reg.valueExists(QStringLiteral("pass")))
            return kAbsent;
        return reg.readString(QStringLiteral("pass"));
    }
    // Tells an untouched hash from a new one. For "<hash>:Neu" the value must be in hash form,
    // differ from `before` and match "Neu"; a salted hash cannot be foretold, so it is tried
    // rather than compared.
    void verifyStored(const QString &expected, const QString &before) {
        const QString now = stored();
        // Has to come before the startsWith() test, which the bare marker would pass as well.
        if (expected == kHashOf) {
            QCOMPARE(now, m_secretHash);
        } else if (expected.startsWith(kHashOf)) {
            QVERIFY2(pw::isHashForm(now), qPrintable(now));
            QVERIFY(now != before);
            QVERIFY(pw::matches(expected.mid(kHashOf.size()), now));
        } else {
            QCOMPARE(now, expected);
        }
    }

    // Stored states: absent, empty, in clear, the hash of "Secret".
    static void addColumns() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("prompts");
    }

private slots:
    void initTestCase() { m_secretHash = pw::hashPassword(QStringLiteral("Secret")); }
    void init() {
        Registry::setFileForTesting(m_dir.filePath(QStringLiteral("r%1.ini").arg(++m_n)));
        vd::ui::testing::reset();
    }
    void cleanupTestCase() { Registry::setFileForTesting(QString()); }

    void hashForm() {
        QVERIFY(m_secretHash.startsWith(QStringLiteral("$argon2id$")));
        QVERIFY(!m_secretHash.contains(QStringLiteral("Secret")));
        // A fresh salt every time.
        QVERIFY(pw::hashPassword(QStringLiteral("Secret")) != m_secretHash);
        // The algorithm's name without the dollar signs is an ordinary text, so a password in
        // clear may be spelled that way.
        QVERIFY(!pw::isHashForm(QStringLiteral("argon2id")));
        // A damaged hash form matches nothing.
        QVERIFY(!pw::matches(QStringLiteral("Secret"), QStringLiteral("$argon2id$broken")));
    }

    // An absent or empty value means no lock, so nothing is asked. Otherwise the entry must match
    // exactly, in case and in spaces, whether the stored value is in clear or hashed.
    void check_data() {
        addColumns();
        QTest::addColumn<bool>("result");
        const QString H = kHashOf;
        QTest::newRow("absent: no prompt") << kAbsent << QStringList{} << QStringList{} << true;
        QTest::newRow("empty: no prompt") << "" << QStringList{} << QStringList{} << true;
        QTest::newRow("clear, matching") << "Secret" << QStringList{"Secret"} << QStringList{P} << true;
        QTest::newRow("clear, other case") << "Secret" << QStringList{"secret"} << QStringList{P} << false;
        QTest::newRow("clear, trailing space") << "Secret" << QStringList{"Secret "} << QStringList{P} << false;
        QTest::newRow("clear with spaces, exact") << " a b " << QStringList{" a b "} << QStringList{P} << true;
        QTest::newRow("clear, cancelled") << "Secret" << QStringList{kCancel} << QStringList{P} << false;
        QTest::newRow("hash, matching") << H << QStringList{"Secret"} << QStringList{P} << true;
        QTest::newRow("hash, other case") << H << QStringList{"SECRET"} << QStringList{P} << false;
        QTest::newRow("hash, trailing space") << H << QStringList{"Secret "} << QStringList{P} << false;
        QTest::newRow("hash, empty entry") << H << QStringList{""} << QStringList{P} << false;
        QTest::newRow("hash, cancelled") << H << QStringList{kCancel} << QStringList{P} << false;
    }
    void check() {
        QFETCH(QString, state);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, prompts);
        QFETCH(bool, result);
        store(state);
        const QString before = stored();
        ScriptedPrompt prompt{answers, {}};
        Registry reg;
        QCOMPARE(pw::CheckPaymentsPassword(reg, prompt.callback()), result);
        QCOMPARE(prompt.shown, prompts);
        // Checking only reads: a password stored in clear is not turned into a hash by a
        // successful check.
        QCOMPARE(stored(), before);
    }

    void set_data() {
        addColumns();
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("outcome");
        const QString H = kHashOf;
        const int changed = int(pw::SetOutcome::Changed), cancelled = int(pw::SetOutcome::Cancelled);
        // With no password stored there is nothing to confirm, so the first prompt already asks
        // for the new one.
        QTest::newRow("absent: straight to the new one")
            << kAbsent << QStringList{"Neu", "Neu"} << QStringList{N, N2} << H + "Neu" << changed;
        QTest::newRow("empty: straight to the new one")
            << "" << QStringList{"Neu", "Neu"} << QStringList{N, N2} << H + "Neu" << changed;
        // Setting is the step that replaces a value in clear by a hash.
        QTest::newRow("clear replaced by the hash form")
            << "Secret" << QStringList{"Secret", "Neu", "Neu"} << QStringList{P, N, N2} << H + "Neu" << changed;
        QTest::newRow("hash replaced") << H << QStringList{"Secret", "Neu", "Neu"} << QStringList{P, N, N2} << H + "Neu"
                                       << changed;
        // The refusal ends the dialogue at once: "Neu" is left unused and only the first prompt
        // appears.
        QTest::newRow("wrong current password")
            << H << QStringList{"secret", "Neu"} << QStringList{P} << H << int(pw::SetOutcome::WrongPassword);
        QTest::newRow("cancel at the current password")
            << H << QStringList{kCancel} << QStringList{P} << H << cancelled;
        // Nothing is written before the new password has been repeated, so the old value remains,
        // even in its clear form.
        QTest::newRow("cancel at the new password")
            << "Secret" << QStringList{"Secret", kCancel} << QStringList{P, N} << "Secret" << cancelled;
        QTest::newRow("the repeat differs: nothing stored")
            << H << QStringList{"Secret", "Neu", "Nue"} << QStringList{P, N, N2} << H << int(pw::SetOutcome::Mismatch);
        QTest::newRow("the repeat differs on a new lock")
            << kAbsent << QStringList{"Neu", "neu"} << QStringList{N, N2} << kAbsent << int(pw::SetOutcome::Mismatch);
        QTest::newRow("cancel at the repeat")
            << H << QStringList{"Secret", "Neu", kCancel} << QStringList{P, N, N2} << H << cancelled;
        // An empty entry is not asked for a second time. It stores an empty value, which checking
        // treats as no lock.
        QTest::newRow("empty new password removes the lock")
            << H << QStringList{"Secret", ""} << QStringList{P, N} << "" << changed;
        // The value exists afterwards, though empty: absent turns into "".
        QTest::newRow("absent, empty new password") << kAbsent << QStringList{""} << QStringList{N} << "" << changed;
    }
    void set() {
        QFETCH(QString, state);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, prompts);
        QFETCH(QString, after);
        QFETCH(int, outcome);
        store(state);
        const QString before = stored();
        ScriptedPrompt prompt{answers, {}};
        Registry reg;
        const pw::SetOutcome got = pw::setPassword(reg, prompt.callback());
        QCOMPARE(int(got), outcome);
        QCOMPARE(prompt.shown, prompts);
        verifyStored(after, before);
        // Only success and a cancel by the user are silent. A wrong password and a differing
        // repeat must each have a message to show.
        QCOMPARE(pw::setOutcomeMessage(got).isEmpty(),
                 got == pw::SetOutcome::Changed || got == pw::SetOutcome::Cancelled);
    }

    void remove_data() {
        addColumns();
        QTest::addColumn<QString>("after");
        const QString H = kHashOf;
        // The two states without a password differ here: an absent value is set to empty without a
        // question, while an empty one is asked about first.
        QTest::newRow("absent: empty value, no prompt") << kAbsent << QStringList{} << QStringList{} << "";
        QTest::newRow("empty: asked, empty entry matches") << "" << QStringList{""} << QStringList{R} << "";
        // The entry does not match, but the stored value was empty already, so it ends the same as
        // in the row above.
        QTest::newRow("empty: other entry") << "" << QStringList{"x"} << QStringList{R} << "";
        QTest::newRow("clear, matching") << "Secret" << QStringList{"Secret"} << QStringList{R} << "";
        QTest::newRow("clear, other case") << "Secret" << QStringList{"secret"} << QStringList{R} << "Secret";
        QTest::newRow("hash, matching") << H << QStringList{"Secret"} << QStringList{R} << "";
        // A trailing space is enough to be refused, and the hash stays exactly as it was.
        QTest::newRow("hash, wrong") << H << QStringList{"Secret "} << QStringList{R} << H;
        QTest::newRow("hash, cancelled") << H << QStringList{kCancel} << QStringList{R} << H;
    }
    void remove() {
        QFETCH(QString, state);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, prompts);
        QFETCH(QString, after);
        store(state);
        const QString before = stored();
        ScriptedPrompt prompt{answers, {}};
        Registry reg;
        pw::removePassword(reg, prompt.callback());
        QCOMPARE(prompt.shown, prompts);
        verifyStored(after, before);
    }

    // The lock of everything that shows payments or bills: asked until given
    // once, then open for the rest of the run; a wrong text is answered in
    // the prompt.
    void lock_data() {
        addColumns();
        // One result for each call of pass() on the same lock, with all the calls drawing on one
        // list of answers.
        QTest::addColumn<QList<bool>>("results"); // of consecutive passes
        const QString W = pw::wrongPassword();
        QTest::newRow("absent: open, nothing asked") << kAbsent << QStringList{} << QStringList{} << QList<bool>{true};
        QTest::newRow("empty: open") << "" << QStringList{} << QStringList{} << QList<bool>{true, true};
        // Three passes but a single prompt: the second and third rely on the lock remembering the
        // first.
        QTest::newRow("given once, open after")
            << kHashOf << QStringList{"Secret"} << QStringList{P} << QList<bool>{true, true, true};
        QTest::newRow("wrong, then right in the same prompt")
            << kHashOf << QStringList{"secret", "Secret"} << QStringList{P, W} << QList<bool>{true, true};
        // The first pass shows P, refuses "Secret " and shows W, then is cancelled and gives
        // false. The second shows P again and accepts "Secret". A cancelled pass must not leave
        // the lock open.
        QTest::newRow("wrong, then cancelled: asked again next time")
            << kHashOf << QStringList{"Secret ", kCancel, "Secret"} << QStringList{P, W, P} << QList<bool>{false, true};
        QTest::newRow("clear text, exact") << "Secret" << QStringList{"Secret"} << QStringList{P} << QList<bool>{true};
    }
    void lock() {
        QFETCH(QString, state);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, prompts);
        QFETCH(QList<bool>, results);
        store(state);
        ScriptedCheckedPrompt prompt{answers, {}};
        // One lock for the whole row, since what it remembers between passes is the thing tested.
        pw::PaymentsLock lock;
        Registry reg;
        QList<bool> got;
        for (qsizetype i = 0; i < results.size(); ++i)
            got << lock.pass(reg, prompt.callback());
        QCOMPARE(got, results);
        QCOMPARE(prompt.shown, prompts);
        QCOMPARE(lock.isOpen(reg), results.last());
    }

    // A password removed during the run opens the lock; one set during the
    // run is asked before the next guarded step.
    void lockFollowsTheStoredValue() {
        pw::PaymentsLock lock;
        Registry reg;
        // init() has just given this test an empty store, so the lock is open before any password
        // is set.
        QVERIFY(lock.isOpen(reg));
        store(kHashOf);
        QVERIFY(!lock.isOpen(reg));
        // Its only answer is used up by the first pass. A prompt in the second would still be
        // recorded, so the single P at the end proves that the second pass asked nothing.
        ScriptedCheckedPrompt refuse{{kCancel}, {}};
        QVERIFY(!lock.pass(reg, refuse.callback()));
        // Stores an empty text rather than deleting the value, which is enough to open the same
        // lock again.
        store(QString());
        QVERIFY(lock.isOpen(reg));
        QVERIFY(lock.pass(reg, refuse.callback()));
        QCOMPARE(refuse.shown, QStringList{P});
    }

    // The file is written by hand because store() can only write texts. "@ByteArray(...)" is how
    // QSettings marks a byte array in an INI file, so the value is present but is no string.
    void valueThatIsNotTextAsksNothing() {
        QFile f(Registry::defaultFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[SOFTWARE%5CHalvorsk%5CVendrake%5C1.1]\npass=@ByteArray(x)\n");
        f.close();
        ScriptedPrompt prompt{{QStringLiteral("x")}, {}};
        Registry reg;
        QVERIFY_THROWS_EXCEPTION(vd::Error, pw::CheckPaymentsPassword(reg, prompt.callback()));
        QVERIFY_THROWS_EXCEPTION(vd::Error, pw::setPassword(reg, prompt.callback()));
        QVERIFY_THROWS_EXCEPTION(vd::Error, pw::removePassword(reg, prompt.callback()));
        // All three functions must fail before asking, although an answer was ready.
        QVERIFY(prompt.shown.isEmpty());
    }

    // The window keeps a refused text's answer on screen and stays open.
    void promptWindowStaysOnWrongPassword() {
        vd::TPasswordFrm frm;
        store(kHashOf);
        QStringList labels;
        // Queued before the prompt is opened, since pass() returns only once the prompt has been
        // answered. Both entries are typed within one showing: after the refused "secret" the
        // label has changed and the field is empty for the next try.
        vd::ui::testing::queue<vd::TPasswordFrm>([&](vd::TPasswordFrm &d) {
            labels << d.Label1->text();
            d.Password->setText(QStringLiteral("secret"));
            d.OKBtn->click();
            labels << d.Label1->text();
            QVERIFY(d.Password->text().isEmpty());
            d.Password->setText(QStringLiteral("Secret"));
            d.OKBtn->click();
        });
        pw::PaymentsLock lock;
        Registry reg;
        QVERIFY(lock.pass(reg, frm.checkedPrompt()));
        QCOMPARE(labels, (QStringList{P, pw::wrongPassword()}));
        // The typed password does not remain in the window once the prompt is over.
        QCOMPARE(frm.Password->text(), QString());
    }

    void promptWindow() {
        vd::TPasswordFrm frm;
        QCOMPARE(frm.objectName(), QStringLiteral("PasswordFrm"));
        QCOMPARE(frm.windowTitle(), QStringLiteral("Ввод пароля"));
        QCOMPARE(frm.size(), QSize(333, 93));
        QCOMPARE(frm.Password->echoMode(), QLineEdit::Password);
        // The hint is asked of the field's own style and with the field as the widget, so it gives
        // the character this field really shows.
        QCOMPARE(frm.Password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, frm.Password),
                 int('*'));
        QVERIFY(frm.OKBtn->isDefault());
        QCOMPARE(frm.OKBtn->text(), QStringLiteral("OK"));
        QCOMPARE(frm.CancelBtn->text(), QStringLiteral("Отмена"));
        QVERIFY(!frm.CancelBtn->isDefault());

        // Each control needs a name that a screen reader can speak.
        for (QWidget *w : QList<QWidget *>{frm.Password, frm.OKBtn, frm.CancelBtn}) {
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
            QVERIFY2(a && !a->text(QAccessible::Name).isEmpty(), qPrintable(w->objectName()));
        }
        // Enter presses "OK" (1); Escape and the close box give 2.
        frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        QTest::keyClicks(frm.Password, QStringLiteral("abc"));
        QTest::keyClick(frm.Password, Qt::Key_Return);
        QCOMPARE(frm.result(), 1);
        QVERIFY(!frm.isVisible());
        // Enter has hidden the window, so the same one is shown again for each further way of
        // closing it.
        frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        QTest::keyClick(frm.Password, Qt::Key_Escape);
        QCOMPARE(frm.result(), 2);
        frm.show();
        frm.close();
        QCOMPARE(frm.result(), 2);

        // Answers typed into the window: the prompt callback of the main
        // window.
        QStringList prompts;
        // Both answers are queued in advance and used in order: the first check gets "Secret" and
        // passes, the second is cancelled and fails.
        answerPassword(QStringLiteral("Secret"), &prompts);
        answerPassword(std::nullopt, &prompts);
        store(kHashOf);
        Registry reg;
        QVERIFY(pw::CheckPaymentsPassword(reg, frm.prompt()));
        QVERIFY(!pw::CheckPaymentsPassword(reg, frm.prompt()));
        QCOMPARE(prompts, (QStringList{P, P}));
        // Nothing left in the queue shows that each of the two checks really opened the window.
        QCOMPARE(vd::ui::testing::pending<vd::TPasswordFrm>(), 0);
        QCOMPARE(frm.Password->text(), QString());
    }
};

// The window tests create widgets, so this program needs a full QApplication.
QTEST_MAIN(TestPassword)
#include "test_password.moc"
