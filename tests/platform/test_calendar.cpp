#include "data/dataset.h"
#include "data/error.h"
#include "platform/calendar.h"
#include "support/testdb.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <curl/curl.h>
#include <libical/ical.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <memory>
#include <optional>
#include <thread>

using namespace vd;

namespace {

// ---------------------------------------------------------------------------
// Reading calendars back: with libical, and with Python's icalendar package,
// which shares no code with libical.

struct IcalFree {
    void operator()(icalcomponent *c) const { icalcomponent_free(c); }
};
using IcalPtr = std::unique_ptr<icalcomponent, IcalFree>;

IcalPtr parseIcal(const QByteArray &text) {
    icalerror_set_errors_are_fatal(0);
    IcalPtr c(icalparser_parse_string(text.constData()));
    if (!c)
        qWarning("libical did not parse: %s", text.constData());
    return c;
}

std::vector<icalcomponent *> subComponents(icalcomponent *parent, icalcomponent_kind kind) {
    std::vector<icalcomponent *> out;
    for (icalcomponent *c = icalcomponent_get_first_component(parent, kind); c;
         c = icalcomponent_get_next_component(parent, kind))
        out.push_back(c);
    return out;
}

QString textProperty(icalcomponent *c, icalproperty_kind kind) {
    icalproperty *p = icalcomponent_get_first_property(c, kind);
    if (!p)
        return {};
    return QString::fromUtf8(icalvalue_as_ical_string(icalproperty_get_value(p)));
}

bool hasProperty(icalcomponent *c, icalproperty_kind kind) {
    return icalcomponent_get_first_property(c, kind) != nullptr;
}

// The UIDs of the VEVENTs of a VCALENDAR (or of every VCALENDAR of an XROOT).
QStringList eventUids(icalcomponent *root) {
    QStringList out;
    std::vector<icalcomponent *> calendars{root};
    if (icalcomponent_isa(root) == ICAL_XROOT_COMPONENT)
        calendars = subComponents(root, ICAL_VCALENDAR_COMPONENT);
    for (icalcomponent *cal : calendars)
        for (icalcomponent *ev : subComponents(cal, ICAL_VEVENT_COMPONENT))
            out << QString::fromUtf8(icalcomponent_get_uid(ev));
    return out;
}

// Checks one VEVENT as the export builds it: floating start, no end, the
// text as SUMMARY and DESCRIPTION, a display and an audio reminder one day
// ahead.
void checkEvent(icalcomponent *ev, QDate date, QTime time, const QString &text) {
    QVERIFY(ev);
    QVERIFY(QString::fromUtf8(icalcomponent_get_uid(ev)).endsWith(QLatin1String("@vendrake")));
    const icaltimetype stamp = icalcomponent_get_dtstamp(ev);
    QVERIFY(!icaltime_is_null_time(stamp));
    QVERIFY(icaltime_is_utc(stamp));

    const icaltimetype start = icalcomponent_get_dtstart(ev);
    QCOMPARE(start.is_date, 0);
    QCOMPARE(start.zone, nullptr); // floating: the local wall clock
    QCOMPARE(QDate(start.year, start.month, start.day), date);
    QCOMPARE(QTime(start.hour, start.minute, start.second), time);
    icalproperty *dtstart = icalcomponent_get_first_property(ev, ICAL_DTSTART_PROPERTY);
    QVERIFY(!icalproperty_get_first_parameter(dtstart, ICAL_TZID_PARAMETER));

    for (icalproperty_kind absent :
         {ICAL_DTEND_PROPERTY, ICAL_DURATION_PROPERTY, ICAL_LOCATION_PROPERTY, ICAL_CATEGORIES_PROPERTY})
        QVERIFY2(!hasProperty(ev, absent), icalproperty_kind_to_string(absent));

    if (text.isEmpty()) {
        QVERIFY(!hasProperty(ev, ICAL_SUMMARY_PROPERTY));
        QVERIFY(!hasProperty(ev, ICAL_DESCRIPTION_PROPERTY));
    } else {
        QCOMPARE(QString::fromUtf8(icalcomponent_get_summary(ev)), text);
        QCOMPARE(QString::fromUtf8(icalcomponent_get_description(ev)), text);
    }

    QStringList actions;
    for (icalcomponent *alarm : subComponents(ev, ICAL_VALARM_COMPONENT)) {
        icalproperty *action = icalcomponent_get_first_property(alarm, ICAL_ACTION_PROPERTY);
        QVERIFY(action);
        actions << textProperty(alarm, ICAL_ACTION_PROPERTY);
        icalproperty *trigger = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
        QVERIFY(trigger);
        const icaltriggertype t = icalproperty_get_trigger(trigger);
        QVERIFY(icaltime_is_null_time(t.time)); // relative to the start
        QCOMPARE(icaldurationtype_as_int(t.duration), -kReminderMinutesBeforeStart * 60);
        if (icalproperty_get_action(action) == ICAL_ACTION_DISPLAY)
            QVERIFY(!textProperty(alarm, ICAL_DESCRIPTION_PROPERTY).isEmpty());
    }
    actions.sort();
    QCOMPARE(actions, QStringList({QStringLiteral("AUDIO"), QStringLiteral("DISPLAY")}));
}

// Python with the icalendar package, or empty. Debian's package lives in the
// system interpreter, which need not be the first python3 on PATH.
QString icalendarPython() {
    static const QString found = [] {
        QStringList candidates{QStringLiteral("/usr/bin/python3")};
        const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (!onPath.isEmpty())
            candidates << onPath;
        for (const QString &python : candidates) {
            if (!QFileInfo::exists(python))
                continue;
            QProcess p;
            p.start(python, {QStringLiteral("-c"), QStringLiteral("import icalendar")});
            if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
                return python;
        }
        return QString();
    }();
    return found;
}

// Python's reading of a calendar text: the top-level properties, the names of
// every component, and per VEVENT its values with each alarm's due time.
const char *const kPythonReader = R"PY(
import sys, json, icalendar
cal = icalendar.Calendar.from_ical(sys.stdin.buffer.read())
out = {"top": {k: str(v) for k, v in cal.items()},
       "components": [c.name for c in cal.walk()], "events": []}
for ev in cal.walk("VEVENT"):
    start = ev.decoded("DTSTART")
    alarms = []
    for al in ev.walk("VALARM"):
        trig = al.decoded("TRIGGER")
        alarms.append({"action": str(al.get("ACTION")), "seconds": trig.total_seconds(),
                       "due": (start + trig).isoformat(), "description": str(al.get("DESCRIPTION", ""))})
    out["events"].append({"uid": str(ev.get("UID")), "summary": str(ev.get("SUMMARY", "")),
                          "description": str(ev.get("DESCRIPTION", "")), "start": start.isoformat(),
                          "floating": getattr(start, "tzinfo", None) is None,
                          "tzid": str(ev["DTSTART"].params.get("TZID", "")),
                          "hasEnd": "DTEND" in ev or "DURATION" in ev, "alarms": alarms})
print(json.dumps(out))
)PY";

QJsonObject readWithPython(const QByteArray &ics) {
    QProcess p;
    p.start(icalendarPython(), {QStringLiteral("-c"), QString::fromLatin1(kPythonReader)});
    if (!p.waitForStarted(30000))
        return {};
    p.write(ics);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    if (p.exitCode() != 0) {
        qWarning("python icalendar failed: %s", p.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// Python's view of an exported event, as a person would check it in a
// calendar: starts at the task's time, reminds a day earlier, twice.
void checkPythonEvent(const QJsonObject &ev, const QString &start, const QString &text) {
    QCOMPARE(ev.value("start").toString(), start);
    QVERIFY(ev.value("floating").toBool());
    QVERIFY(!ev.value("hasEnd").toBool());
    QCOMPARE(ev.value("summary").toString(), text);
    QCOMPARE(ev.value("description").toString(), text);
    const QJsonArray alarms = ev.value("alarms").toArray();
    QCOMPARE(alarms.size(), 2);
    QStringList actions;
    for (const QJsonValue &a : alarms) {
        const QJsonObject alarm = a.toObject();
        actions << alarm.value("action").toString();
        QCOMPARE(alarm.value("seconds").toDouble(), -86400.0);
        QCOMPARE(alarm.value("due").toString(), QStringLiteral("2027-03-14T14:30:00"));
    }
    actions.sort();
    QCOMPARE(actions, QStringList({QStringLiteral("AUDIO"), QStringLiteral("DISPLAY")}));
}

QByteArray readFile(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool writeFile(const QString &path, const QByteArray &data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

Appointment march15(const QString &text = QStringLiteral("Подать апелляцию")) {
    return Appointment{QDate(2027, 3, 15), QTime(14, 30), text, text};
}

// A calendar another program wrote: a named calendar with a time zone, an
// event in that zone with a long folded description, and a to-do.
const QByteArray kForeignCalendar = "BEGIN:VCALENDAR\r\n"
                                    "VERSION:2.0\r\n"
                                    "PRODID:-//Example//Other Calendar//EN\r\n"
                                    "METHOD:PUBLISH\r\n"
                                    "X-WR-CALNAME:Работа\r\n"
                                    "BEGIN:VTIMEZONE\r\n"
                                    "TZID:Europe/Moscow\r\n"
                                    "BEGIN:STANDARD\r\n"
                                    "DTSTART:19700101T000000\r\n"
                                    "TZOFFSETFROM:+0300\r\n"
                                    "TZOFFSETTO:+0300\r\n"
                                    "TZNAME:MSK\r\n"
                                    "END:STANDARD\r\n"
                                    "END:VTIMEZONE\r\n"
                                    "BEGIN:VEVENT\r\n"
                                    "UID:other-1@example.org\r\n"
                                    "DTSTAMP:20260101T090000Z\r\n"
                                    "DTSTART;TZID=Europe/Moscow:20270110T100000\r\n"
                                    "DTEND;TZID=Europe/Moscow:20270110T110000\r\n"
                                    "SUMMARY:Встреча\\, с клиентом\r\n"
                                    "DESCRIPTION:Длинное описание встречи\\, которое не помещается в одну строку и \r\n"
                                    " потому перенесено\r\n"
                                    "X-OTHER-PROP;X-PARAM=1:keep me\r\n"
                                    "END:VEVENT\r\n"
                                    "BEGIN:VTODO\r\n"
                                    "UID:todo-1@example.org\r\n"
                                    "DTSTAMP:20260101T090000Z\r\n"
                                    "SUMMARY:Позвонить\r\n"
                                    "END:VTODO\r\n"
                                    "END:VCALENDAR\r\n";

// A store that records what it is given.
class RecordingStore final : public CalendarStore {
public:
    void add(const Appointment &a) override { added.push_back(a); }
    QString describe() const override { return QStringLiteral("test-store"); }
    std::vector<Appointment> added;
};

// ---------------------------------------------------------------------------
// HTTP for arranging and checking a CalDAV server.

struct HttpReply {
    long status = 0;
    QByteArray body;
    QString error;
};

size_t collect(char *data, size_t size, size_t n, void *out) {
    static_cast<QByteArray *>(out)->append(data, qsizetype(size * n));
    return size * n;
}

HttpReply http(const QByteArray &method, const QString &url, const QByteArray &body = {},
               const QList<QByteArray> &headerLines = {}) {
    HttpReply reply;
    std::unique_ptr<CURL, void (*)(CURL *)> curl(curl_easy_init(), curl_easy_cleanup);
    curl_slist *headers = nullptr;
    for (const QByteArray &h : headerLines)
        headers = curl_slist_append(headers, h.constData());
    std::unique_ptr<curl_slist, void (*)(curl_slist *)> headerList(headers, curl_slist_free_all);
    const QByteArray u = url.toUtf8();
    CURL *c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, u.constData());
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.constData());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 30L);
    if (!body.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply.body);
    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK)
        reply.error = QString::fromUtf8(curl_easy_strerror(rc));
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}

// A port on 127.0.0.1 that nothing listens on right now.
quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// A Radicale server on 127.0.0.1 with its storage in a temporary folder, no
// authentication, and the given rights backend. Killed on destruction.
class Radicale {
public:
    static QString program() { return QStandardPaths::findExecutable(QStringLiteral("radicale")); }

    // Empty on success, else why it did not come up.
    QString start(const QString &rightsType, const QByteArray &rightsFile = {}) {
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        m_port = freePort();
        if (!m_port)
            return QStringLiteral("no free port");
        QStringList args{QStringLiteral("--config"),
                         QString(), // no configuration files: only these options
                         QStringLiteral("--server-hosts"),
                         QStringLiteral("127.0.0.1:%1").arg(m_port),
                         QStringLiteral("--storage-filesystem-folder"),
                         storageFolder(),
                         QStringLiteral("--auth-type"),
                         QStringLiteral("none"),
                         QStringLiteral("--rights-type"),
                         rightsType};
        if (!rightsFile.isEmpty()) {
            const QString path = m_dir.filePath(QStringLiteral("rights"));
            if (!writeFile(path, rightsFile))
                return QStringLiteral("cannot write the rights file");
            args << QStringLiteral("--rights-file") << path;
        }
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program(), args);
        if (!m_process.waitForStarted(10000))
            return m_process.errorString();
        // Readiness: bounded connection attempts (about 10 s at most).
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_port);
            if (socket.waitForConnected(200))
                return {};
            // A short pause between attempts, cut short if the server exits.
            if (m_process.waitForFinished(100))
                break;
        }
        return QStringLiteral("radicale did not start: ") + QString::fromLocal8Bit(m_process.readAll());
    }

    ~Radicale() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    QString storageFolder() const { return m_dir.filePath(QStringLiteral("storage")); }
    QString log() { return QString::fromLocal8Bit(m_process.readAll()); }

    // Every stored calendar object (Radicale keeps one file per resource).
    QStringList storedItems() const {
        QStringList out;
        QDirIterator it(storageFolder(), {QStringLiteral("*.ics")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.contains(QLatin1String("/.Radicale")))
                out << path;
        }
        return out;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

// Answers one HTTP request on 127.0.0.1 with a canned response and hands the
// request over for checking. It serves from a thread of its own because the
// store's request blocks the test's thread; every wait in it is bounded.
class OneShotHttpServer {
public:
    explicit OneShotHttpServer(const QByteArray &response) {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), len) != 0 ||
            ::listen(m_listen, 1) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            return;
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this, response] { serve(response); });
    }
    ~OneShotHttpServer() {
        if (m_thread.joinable())
            m_thread.join();
        if (m_listen >= 0)
            ::close(m_listen);
    }
    quint16 port() const { return m_port; }
    // The request received (head and body), or empty when none came.
    QByteArray request() {
        if (m_request.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
            return {};
        return m_request.get();
    }

private:
    static bool wait(int fd, int ms) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) == 1;
    }

    void serve(const QByteArray &response) {
        QByteArray request;
        if (wait(m_listen, 10000)) {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            // Later connections (a followed redirect) are refused.
            ::close(m_listen);
            m_listen = -1;
            if (fd >= 0) {
                char buf[4096];
                qsizetype expected = -1;
                while (wait(fd, 5000)) {
                    const ssize_t n = ::read(fd, buf, sizeof buf);
                    if (n <= 0)
                        break;
                    request.append(buf, n);
                    const qsizetype headEnd = request.indexOf("\r\n\r\n");
                    if (headEnd >= 0 && expected < 0) {
                        static const QRegularExpression lengthRe(QStringLiteral("(?im)^content-length:\\s*(\\d+)"));
                        const auto m = lengthRe.match(QString::fromLatin1(request.left(headEnd)));
                        expected = headEnd + 4 + (m.hasMatch() ? m.captured(1).toLongLong() : 0);
                    }
                    if (expected >= 0 && request.size() >= expected)
                        break;
                }
                m_promise.set_value(request);
                for (qsizetype sent = 0; sent < response.size();) {
                    const ssize_t n = ::write(fd, response.constData() + sent, size_t(response.size() - sent));
                    if (n <= 0)
                        break;
                    sent += n;
                }
                ::close(fd);
                return;
            }
        }
        m_promise.set_value(request);
    }

    int m_listen = -1;
    quint16 m_port = 0;
    std::promise<QByteArray> m_promise;
    std::future<QByteArray> m_request = m_promise.get_future();
    std::thread m_thread;
};

} // namespace

class TestCalendar : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void appointmentFromTask_data();
    void appointmentFromTask();
    void icalendarText_data();
    void icalendarText();

    void icsTwoSendsTwoEvents();
    void icsKeepsOtherContent();
    void icsTwoCalendarsInOneFile();
    void icsAddsToTheFileText_data();
    void icsAddsToTheFileText();
    void icsRefusesOtherFiles_data();
    void icsRefusesOtherFiles();

    void exportCurrentTask_data();
    void exportCurrentTask();

    void settings_data();
    void settings();
    void makeStoreRefuses_data();
    void makeStoreRefuses();
    void calDavAddress_data();
    void calDavAddress();

    void calDavRoundTrip();
    void calDavFailures_data();
    void calDavFailures();
    void calDavRequest_data();
    void calDavRequest();

private:
    QTemporaryDir m_home;
    QByteArray m_oldHome;
};

void TestCalendar::initTestCase() {
    // libcurl reads ~/.netrc; the tests use a home of their own so that the
    // user's real credentials never take part.
    QVERIFY(m_home.isValid());
    m_oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(m_home.path()));
}

void TestCalendar::cleanupTestCase() {
    qputenv("HOME", m_oldHome);
}

void TestCalendar::appointmentFromTask_data() {
    QTest::addColumn<QVariant>("date");
    QTest::addColumn<QVariant>("time");
    QTest::addColumn<QVariant>("type");
    QTest::addColumn<QString>("failure"); // empty: converts
    QTest::addColumn<QDate>("expDate");
    QTest::addColumn<QTime>("expTime");

    const QDate d(2027, 3, 15);
    const QTime t(14, 30);
    QTest::newRow("date and time") << QVariant(d) << QVariant(t) << QVariant(QStringLiteral("Суд")) << QString() << d
                                   << t;
    QTest::newRow("stored text forms") << QVariant(QStringLiteral("2027-03-15")) << QVariant(QStringLiteral("14:30:00"))
                                       << QVariant(QStringLiteral("Суд")) << QString() << d << t;
    QTest::newRow("midnight is a time") << QVariant(d) << QVariant(QTime(0, 0)) << QVariant(QStringLiteral("Суд"))
                                        << QString() << d << QTime(0, 0);
    QTest::newRow("no text") << QVariant(d) << QVariant(t) << QVariant() << QString() << d << t;
    QTest::newRow("no time") << QVariant(d) << QVariant() << QVariant(QStringLiteral("Суд"))
                             << QStringLiteral("без времени") << QDate() << QTime();
    QTest::newRow("empty time text") << QVariant(d) << QVariant(QString()) << QVariant(QStringLiteral("Суд"))
                                     << QStringLiteral("без времени") << QDate() << QTime();
    QTest::newRow("no date") << QVariant() << QVariant(t) << QVariant(QStringLiteral("Суд"))
                             << QStringLiteral("без даты") << QDate() << QTime();
    QTest::newRow("neither") << QVariant() << QVariant() << QVariant() << QStringLiteral("без даты") << QDate()
                             << QTime();
}

void TestCalendar::appointmentFromTask() {
    QFETCH(QVariant, date);
    QFETCH(QVariant, time);
    QFETCH(QVariant, type);
    QFETCH(QString, failure);
    QFETCH(QDate, expDate);
    QFETCH(QTime, expTime);
    try {
        const Appointment a = vd::appointmentFromTask(date, time, type);
        QVERIFY2(failure.isEmpty(), "converted a task that should fail");
        QCOMPARE(a.date, expDate);
        QCOMPARE(a.time, expTime);
        QCOMPARE(a.summary, type.toString());
        QCOMPARE(a.description, type.toString());
    } catch (const Error &e) {
        QVERIFY2(!failure.isEmpty(), qPrintable(e.message()));
        QVERIFY2(e.message().contains(failure), qPrintable(e.message()));
    }
}

void TestCalendar::icalendarText_data() {
    QTest::addColumn<QString>("text");
    // Commas, semicolons and line breaks must survive iCalendar escaping.
    QTest::newRow("text") << QStringLiteral("Подать иск; срочно, к 10:00\nвзять доверенность");
    QTest::newRow("no text") << QString();
}

void TestCalendar::icalendarText() {
    QFETCH(QString, text);
    const QByteArray ics = appointmentToICalendar(march15(text), QStringLiteral("abc@vendrake"));
    QVERIFY(ics.contains("DTSTART:20270315T143000\r\n")); // floating, not a DATE, no Z
    QVERIFY(ics.contains("TRIGGER:-PT1440M\r\n") || ics.contains("TRIGGER:-P1D\r\n"));

    IcalPtr cal = parseIcal(ics);
    QVERIFY(cal);
    QCOMPARE(icalcomponent_isa(cal.get()), ICAL_VCALENDAR_COMPONENT);
    QCOMPARE(icalcomponent_count_errors(cal.get()), 0);
    QCOMPARE(textProperty(cal.get(), ICAL_VERSION_PROPERTY), QStringLiteral("2.0"));
    QCOMPARE(textProperty(cal.get(), ICAL_PRODID_PROPERTY), QStringLiteral("-//Vendrake//Vendrake 1.1//RU"));
    const auto events = subComponents(cal.get(), ICAL_VEVENT_COMPONENT);
    QCOMPARE(events.size(), size_t(1));
    QCOMPARE(QString::fromUtf8(icalcomponent_get_uid(events[0])), QStringLiteral("abc@vendrake"));
    checkEvent(events[0], QDate(2027, 3, 15), QTime(14, 30), text);
}

void TestCalendar::icsTwoSendsTwoEvents() {
    QTemporaryDir dir;
    const QString path = defaultIcsPath(dir.path());
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("Vendrake.ics"));
    IcsFileStore store(path);
    const QString text = QStringLiteral("Заседание, зал 5");
    store.add(march15(text));
    store.add(march15(text));

    const QByteArray ics = readFile(path);
    IcalPtr cal = parseIcal(ics);
    QVERIFY(cal);
    QCOMPARE(icalcomponent_count_errors(cal.get()), 0);
    const auto events = subComponents(cal.get(), ICAL_VEVENT_COMPONENT);
    QCOMPARE(events.size(), size_t(2));
    for (icalcomponent *ev : events)
        checkEvent(ev, QDate(2027, 3, 15), QTime(14, 30), text);
    const QStringList uids = eventUids(cal.get());
    QCOMPARE(uids.size(), 2);
    QVERIFY(uids[0] != uids[1]);

    if (icalendarPython().isEmpty())
        QSKIP("python3-icalendar is not installed; checked with libical only");
    const QJsonObject parsed = readWithPython(ics);
    const QJsonArray pyEvents = parsed.value("events").toArray();
    QCOMPARE(pyEvents.size(), 2);
    QCOMPARE(pyEvents[0].toObject().value("uid").toString(), uids[0]);
    QCOMPARE(pyEvents[1].toObject().value("uid").toString(), uids[1]);
    for (const QJsonValue &ev : pyEvents)
        checkPythonEvent(ev.toObject(), QStringLiteral("2027-03-15T14:30:00"), text);
}

void TestCalendar::icsKeepsOtherContent() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("work.ics"));
    QVERIFY(writeFile(path, kForeignCalendar));

    IcsFileStore(path).add(march15());
    const QByteArray ics = readFile(path);

    IcalPtr cal = parseIcal(ics);
    QVERIFY(cal);
    QCOMPARE(icalcomponent_count_errors(cal.get()), 0);
    QCOMPARE(eventUids(cal.get()).first(), QStringLiteral("other-1@example.org"));
    QCOMPARE(eventUids(cal.get()).size(), 2);
    QCOMPARE(subComponents(cal.get(), ICAL_VTIMEZONE_COMPONENT).size(), size_t(1));
    QCOMPARE(subComponents(cal.get(), ICAL_VTODO_COMPONENT).size(), size_t(1));
    QCOMPARE(textProperty(cal.get(), ICAL_METHOD_PROPERTY), QStringLiteral("PUBLISH"));
    QCOMPARE(textProperty(cal.get(), ICAL_PRODID_PROPERTY), QStringLiteral("-//Example//Other Calendar//EN"));
    checkEvent(subComponents(cal.get(), ICAL_VEVENT_COMPONENT).at(1), QDate(2027, 3, 15), QTime(14, 30),
               QStringLiteral("Подать апелляцию"));

    if (icalendarPython().isEmpty())
        QSKIP("python3-icalendar is not installed; checked with libical only");
    const QJsonObject parsed = readWithPython(ics);
    QCOMPARE(parsed.value("top").toObject().value("X-WR-CALNAME").toString(), QStringLiteral("Работа"));
    const QJsonArray events = parsed.value("events").toArray();
    QCOMPARE(events.size(), 2);
    const QJsonObject old = events[0].toObject();
    QCOMPARE(old.value("uid").toString(), QStringLiteral("other-1@example.org"));
    QCOMPARE(old.value("tzid").toString(), QStringLiteral("Europe/Moscow"));
    QCOMPARE(old.value("summary").toString(), QStringLiteral("Встреча, с клиентом"));
    QCOMPARE(old.value("description").toString(),
             QStringLiteral("Длинное описание встречи, которое не помещается в одну строку и потому перенесено"));
    QVERIFY(old.value("hasEnd").toBool());
    QVERIFY(ics.contains("X-OTHER-PROP;X-PARAM=1:keep me"));
    const QStringList components = parsed.value("components").toVariant().toStringList();
    QVERIFY(components.contains(QStringLiteral("VTODO")));
    QVERIFY(components.contains(QStringLiteral("VTIMEZONE")));
    checkPythonEvent(events[1].toObject(), QStringLiteral("2027-03-15T14:30:00"), QStringLiteral("Подать апелляцию"));
}

void TestCalendar::icsTwoCalendarsInOneFile() {
    // Some programs export several calendars into one file, one after the
    // other; all of them are kept.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("both.ics"));
    const QByteArray second = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Example//Second//EN\r\n"
                              "BEGIN:VEVENT\r\nUID:second-1@example.org\r\nDTSTAMP:20260101T090000Z\r\n"
                              "DTSTART;VALUE=DATE:20270301\r\nSUMMARY:Праздник\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    QVERIFY(writeFile(path, kForeignCalendar + second));
    IcsFileStore(path).add(march15());

    IcalPtr root = parseIcal(readFile(path));
    QVERIFY(root);
    QCOMPARE(icalcomponent_isa(root.get()), ICAL_XROOT_COMPONENT);
    QCOMPARE(icalcomponent_count_errors(root.get()), 0);
    QCOMPARE(subComponents(root.get(), ICAL_VCALENDAR_COMPONENT).size(), size_t(2));
    const QStringList uids = eventUids(root.get());
    QCOMPARE(uids.size(), 3);
    QCOMPARE(uids[0], QStringLiteral("other-1@example.org"));
    QCOMPARE(uids[1], QStringLiteral("second-1@example.org"));
    QVERIFY(uids[2].endsWith(QLatin1String("@vendrake")));
}

// A calendar whose events are nested `levels` deep in one another, or written
// the way a hostile file would hide that: names in lower case, BEGIN lines
// folded, parameters on END, lines ending in a bare CR or LF.
QByteArray nestedCalendar(int levels, bool disguised) {
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n";
    const QByteArray begin = disguised ? "begin:VEV\r\n ENT\r" : "BEGIN:VEVENT\r\n";
    const QByteArray end = disguised ? "End;X-A=1:vevent\n" : "END:VEVENT\r\n";
    text.reserve(text.size() + levels * (begin.size() + end.size()) + 20);
    for (int i = 0; i < levels; ++i)
        text += begin;
    for (int i = 0; i < levels; ++i)
        text += end;
    return text + "END:VCALENDAR\r\n";
}

void TestCalendar::icsAddsToTheFileText_data() {
    QTest::addColumn<QByteArray>("content");
    // What libical would print differently if it re-wrote the file: escapes
    // in values and parameters it does not know, lists, unusual case.
    const QByteArray components = "BEGIN:VEVENT\r\n"
                                  "UID:custom-1@example.org\r\n"
                                  "DTSTAMP:20260101T090000Z\r\n"
                                  "DTSTART;VALUE=DATE:20270301\r\n"
                                  "X-CUSTOM;X-P=1:val\\, with\\; escapes\r\n"
                                  "X-CUSTOM;PARAM=1:value\r\n"
                                  "CATEGORIES:A,B\r\n"
                                  "summary;LANGUAGE=ru:Короткая\r\n"
                                  "END:VEVENT\r\n";
    const QByteArray calendar =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Example//EN\r\n" + components + "END:VCALENDAR\r\n";
    QTest::newRow("unusual properties") << calendar;
    QTest::newRow("another program's calendar") << kForeignCalendar;
    QByteArray lf = calendar;
    QTest::newRow("LF line ends") << lf.replace("\r\n", "\n");
    QTest::newRow("byte order mark and blank lines after") << "\xEF\xBB\xBF" + calendar + "\r\n\r\n";
    QTest::newRow("no final line end") << calendar.chopped(2);
    QTest::newRow("two calendars: into the last") << kForeignCalendar +
                                                         "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Example//EN\r\n" +
                                                         components + "end:vcalendar\r\n";
}

void TestCalendar::icsAddsToTheFileText() {
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("work.ics"));
    QVERIFY(writeFile(path, content));
    IcsFileStore(path).add(march15());
    const QByteArray ics = readFile(path);

    // The file is what it was with the new event's lines inserted before its
    // last line that ends a calendar.
    const qsizetype at = content.toUpper().lastIndexOf("END:VCALENDAR");
    QVERIFY(ics.startsWith(content.left(at)));
    QVERIFY(ics.endsWith(content.mid(at)));
    const QByteArray added = ics.mid(at, ics.size() - content.size());
    QVERIFY2(added.startsWith("BEGIN:VEVENT\r\n") && added.endsWith("END:VEVENT\r\n"), added.constData());
    // Lines end in CRLF and long ones are folded.
    for (const QByteArray &line : added.chopped(1).split('\n')) {
        QVERIFY2(line.endsWith('\r'), line.constData());
        QVERIFY2(line.size() <= 76, line.constData());
    }
    QCOMPARE(added.count('\n'), added.count("\r\n"));

    IcalPtr cal = parseIcal(ics.startsWith("\xEF\xBB\xBF") ? ics.mid(3) : ics);
    QVERIFY(cal);
    QCOMPARE(icalcomponent_count_errors(cal.get()), 0);
    const QStringList uids = eventUids(cal.get());
    QVERIFY(uids.last().endsWith(QLatin1String("@vendrake")));
    std::vector<icalcomponent *> calendars{cal.get()};
    if (icalcomponent_isa(cal.get()) == ICAL_XROOT_COMPONENT)
        calendars = subComponents(cal.get(), ICAL_VCALENDAR_COMPONENT);
    checkEvent(subComponents(calendars.back(), ICAL_VEVENT_COMPONENT).back(), QDate(2027, 3, 15), QTime(14, 30),
               QStringLiteral("Подать апелляцию"));
}

void TestCalendar::icsRefusesOtherFiles_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("says"); // part of the reason given
    const QString notCalendar = QStringLiteral("не является календарём");
    const QString damaged = QStringLiteral("содержит ошибку");
    QTest::newRow("plain text") << QByteArray("Список дел на завтра\n1. Позвонить\n") << notCalendar;
    QTest::newRow("contact card") << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Иванов\r\nEND:VCARD\r\n")
                                  << notCalendar;
    QTest::newRow("damaged calendar") << QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n"
                                                    "not a property line\r\nEND:VCALENDAR\r\n")
                                      << damaged;
    QTest::newRow("unparsable start") << QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\n"
                                                    "UID:1\r\nDTSTART:tomorrow\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
                                      << damaged;
    QTest::newRow("cut short") << QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:1\r\n")
                               << notCalendar;
    QTest::newRow("binary") << QByteArray("BEGIN:VCALENDAR\r\n\0\x01\x02", 20) << notCalendar;
    // Megabytes of nesting must be refused, not walked into a stack overflow.
    const QString tooDeep = QStringLiteral("слишком глубоко вложены");
    QTest::newRow("events nested 100000 deep") << nestedCalendar(100000, false) << tooDeep;
    QTest::newRow("nesting disguised") << nestedCalendar(100000, true) << tooDeep;
    QTest::newRow("just too deep") << nestedCalendar(16, false) << tooDeep;
}

void TestCalendar::icsRefusesOtherFiles() {
    QFETCH(QByteArray, content);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vendrake.ics"));
    QVERIFY(writeFile(path, content));
    IcsFileStore store(path);
    try {
        store.add(march15());
        QFAIL("the file was accepted");
    } catch (const Error &e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("Не удалось сохранить в календарь ")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(path)), qPrintable(e.message()));
        QVERIFY2(e.message().contains(says), qPrintable(e.message()));
    }
    QCOMPARE(readFile(path), content);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Vendrake.ics")});
}

void TestCalendar::exportCurrentTask_data() {
    QTest::addColumn<bool>("hasRow");
    QTest::addColumn<QVariant>("date");
    QTest::addColumn<QVariant>("time");
    QTest::addColumn<QVariant>("type");
    QTest::addColumn<bool>("exports");

    const QVariant date(QStringLiteral("2027-03-15"));
    const QVariant time(QStringLiteral("14:30:00"));
    const QVariant type(QStringLiteral("Подготовить отзыв"));
    QTest::newRow("task") << true << date << time << type << true;
    QTest::newRow("task without text") << true << date << time << QVariant() << true;
    QTest::newRow("no time") << true << date << QVariant() << type << false;
    QTest::newRow("no date") << true << QVariant() << time << type << false;
    QTest::newRow("empty list") << false << QVariant() << QVariant() << QVariant() << false;
}

void TestCalendar::exportCurrentTask() {
    QFETCH(bool, hasRow);
    QFETCH(QVariant, date);
    QFETCH(QVariant, time);
    QFETCH(QVariant, type);
    QFETCH(bool, exports);

    vdtest::TempDb db;
    const QString result = QStringLiteral("Отзыв подан, результат не для календаря");
    if (hasRow) {
        db.raw().exec(QStringLiteral("insert into task (GUID, TaskDate, TaskTime, TaskType, TaskComplite, Job_fer, "
                                     "TaskResult) values (?, ?, ?, ?, ?, ?, ?)"),
                      {QStringLiteral("{00000000-0000-0000-0000-000000000001}"), date, time, type,
                       QStringLiteral("Невыполнено"), QString(), result});
    }
    Database con;
    con.open(db.path());
    Dataset qJobTask(QStringLiteral("qJobTask"), &con);
    qJobTask.setSql(QStringLiteral("select * from task"));
    qJobTask.setUpdateTable(QStringLiteral("task"));
    qJobTask.open();

    // What the command hands to a store.
    RecordingStore recording;
    try {
        vd::exportCurrentTask(qJobTask, recording);
        QVERIFY(exports);
        QCOMPARE(recording.added.size(), size_t(1));
        const Appointment &a = recording.added.front();
        QCOMPARE(a.date, QDate(2027, 3, 15));
        QCOMPARE(a.time, QTime(14, 30));
        QCOMPARE(a.summary, type.toString());
        QCOMPARE(a.description, type.toString()); // the task's text again, not its result
    } catch (const Error &e) {
        QVERIFY2(!exports, qPrintable(e.message()));
        QVERIFY(recording.added.empty());
        QVERIFY2(e.message().startsWith(QStringLiteral("Не удалось сохранить в календарь test-store: ")),
                 qPrintable(e.message()));
    }

    // Through a file: a failing export leaves an existing file as it was and
    // creates no new one.
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("existing.ics"));
    const QString fresh = dir.filePath(QStringLiteral("Vendrake.ics"));
    QVERIFY(writeFile(existing, kForeignCalendar));
    for (const QString &path : {existing, fresh}) {
        IcsFileStore store(path);
        bool threw = false;
        try {
            vd::exportCurrentTask(qJobTask, store);
        } catch (const Error &e) {
            threw = true;
            QVERIFY2(e.message().contains(QDir::toNativeSeparators(path)), qPrintable(e.message()));
        }
        QCOMPARE(threw, !exports);
    }
    if (exports) {
        const QByteArray ics = readFile(existing);
        QVERIFY(!ics.contains(result.toUtf8()));
        IcalPtr cal = parseIcal(ics);
        QVERIFY(cal);
        QCOMPARE(eventUids(cal.get()).size(), 2);
        IcalPtr mine = parseIcal(readFile(fresh));
        QVERIFY(mine);
        checkEvent(subComponents(mine.get(), ICAL_VEVENT_COMPONENT).at(0), QDate(2027, 3, 15), QTime(14, 30),
                   type.toString());
    } else {
        QCOMPARE(readFile(existing), kForeignCalendar);
        QVERIFY(!QFileInfo::exists(fresh));
    }
}

void TestCalendar::settings_data() {
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("icsPath");
    QTest::addColumn<QString>("url");

    QTest::newRow("nothing stored: the default file") << QVariantMap{} << int(CalendarSettings::IcsFile)
                                                      << QStringLiteral("/data/Vendrake/Vendrake.ics") << QString();
    QTest::newRow("caldav") << QVariantMap{{"CalendarKind", "caldav"}, {"CalendarURL", "https://dav.example.org/cal/"}}
                            << int(CalendarSettings::CalDav) << QStringLiteral("/data/Vendrake/Vendrake.ics")
                            << QStringLiteral("https://dav.example.org/cal/");
    QTest::newRow("file") << QVariantMap{{"CalendarKind", "ics"}, {"CalendarFile", "/home/u/cal.ics"}}
                          << int(CalendarSettings::IcsFile) << QStringLiteral("/home/u/cal.ics") << QString();
    QTest::newRow("unknown kind: the file")
        << QVariantMap{{"CalendarKind", "outlook"}} << int(CalendarSettings::IcsFile)
        << QStringLiteral("/data/Vendrake/Vendrake.ics") << QString();
}

void TestCalendar::settings() {
    QFETCH(QVariantMap, stored);
    QFETCH(int, kind);
    QFETCH(QString, icsPath);
    QFETCH(QString, url);

    const auto reader = [](const QVariantMap &values) {
        return [&values](const QString &name) { return values.value(name).toString(); };
    };
    const CalendarSettings s = loadCalendarSettings(reader(stored), QStringLiteral("/data/Vendrake"));
    QCOMPARE(int(s.kind), kind);
    QCOMPARE(s.icsPath, icsPath);
    QCOMPARE(s.calDavUrl, url);

    // What is saved reads back the same.
    QVariantMap written;
    saveCalendarSettings(s, [&written](const QString &name, const QString &value) { written[name] = value; });
    QCOMPARE(written.keys(), QStringList({"CalendarFile", "CalendarKind", "CalendarURL"}));
    QCOMPARE(loadCalendarSettings(reader(written), QStringLiteral("/elsewhere")), s);

    // The store the settings name.
    if (kind == CalendarSettings::CalDav) {
        const auto store = makeStore(s);
        QVERIFY(dynamic_cast<CalDavStore *>(store.get()));
        QCOMPARE(store->describe(), url);
    } else {
        const auto store = makeStore(s);
        QVERIFY(dynamic_cast<IcsFileStore *>(store.get()));
        QCOMPARE(store->describe(), QDir::toNativeSeparators(icsPath));
    }
}

void TestCalendar::makeStoreRefuses_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("says"); // parts of the message
    const int file = CalendarSettings::IcsFile;
    const int dav = CalendarSettings::CalDav;
    const auto says = [](const QString &what, const QString &shown) {
        return QStringList{what, QStringLiteral("«%1»").arg(shown)};
    };
    QTest::newRow("no file") << file << QString() << QStringList{QStringLiteral("Не указан файл")};
    QTest::newRow("no address") << dav << QStringLiteral("  ") << QStringList{QStringLiteral("Не указан адрес")};
    QTest::newRow("not http") << dav << QStringLiteral("ftp://example.org/cal/")
                              << says(QStringLiteral("http:// или https://"), QStringLiteral("ftp://example.org/cal/"));
    QTest::newRow("not an address") << dav << QStringLiteral("calendar")
                                    << says(QStringLiteral("http:// или https://"), QStringLiteral("calendar"));
    QTest::newRow("password in the address")
        << dav << QStringLiteral("https://user:s3cret@example.org/cal/")
        << says(QStringLiteral("пароль"), QStringLiteral("https://example.org/cal/"));
    QTest::newRow("space in the server name")
        << dav << QStringLiteral(" https://dav.example .org/my cal/ ")
        << says(QStringLiteral("пробел в имени сервера"), QStringLiteral("https://dav.example .org/my cal/"));
    QTest::newRow("password in an address that does not parse")
        << dav << QStringLiteral("https://user:s3cret@dav example.org/cal/")
        << says(QStringLiteral("пробел в имени сервера"), QStringLiteral("https://dav example.org/cal/"));
    QTest::newRow("bad port") << dav << QStringLiteral("https://dav.example.org:99999/cal/")
                              << says(QStringLiteral("имя сервера или порт"),
                                      QStringLiteral("https://dav.example.org:99999/cal/"));
    QTest::newRow("no server") << dav << QStringLiteral("https:///cal/")
                               << says(QStringLiteral("имени сервера"), QStringLiteral("https:///cal/"));
    QTest::newRow("brace in the path") << dav << QStringLiteral("https://dav.example.org/{cal}/")
                                       << says(QStringLiteral("недопустимый символ «{»"),
                                               QStringLiteral("https://dav.example.org/{cal}/"));
    QTest::newRow("lone percent sign") << dav << QStringLiteral("https://dav.example.org/100%/")
                                       << says(QStringLiteral("недопустимый символ «%»"),
                                               QStringLiteral("https://dav.example.org/100%/"));
    QTest::newRow("tab in the path") << dav << QStringLiteral("https://dav.example.org/a\tb/")
                                     << says(QStringLiteral("символ с кодом U+0009"),
                                             QStringLiteral("https://dav.example.org/a\tb/"));
}

void TestCalendar::makeStoreRefuses() {
    QFETCH(int, kind);
    QFETCH(QString, value);
    QFETCH(QStringList, says);
    CalendarSettings s;
    s.kind = CalendarSettings::Kind(kind);
    s.icsPath = s.calDavUrl = value;
    try {
        makeStore(s);
        QFAIL("a store was made");
    } catch (const Error &e) {
        for (const QString &part : says)
            QVERIFY2(e.message().contains(part), qPrintable(e.message()));
        QVERIFY2(!e.message().contains(QLatin1String("s3cret")), qPrintable(e.message()));
    }
}

void TestCalendar::calDavAddress_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");    // as messages name the calendar
    QTest::addColumn<QString>("resource"); // where an event with UID "u1@vendrake" goes
    QTest::newRow("no trailing slash") << QStringLiteral("https://dav.example.org/cal")
                                       << QStringLiteral("https://dav.example.org/cal/")
                                       << QStringLiteral("https://dav.example.org/cal/u1@vendrake.ics");
    // A space in the path is a space in the collection's name.
    QTest::newRow("space in the path") << QStringLiteral(" https://dav.example.org/my cal?x=1#top ")
                                       << QStringLiteral("https://dav.example.org/my cal/")
                                       << QStringLiteral("https://dav.example.org/my%20cal/u1@vendrake.ics");
    QTest::newRow("already encoded, user and port")
        << QStringLiteral("http://bob@dav.example.org:8080/my%20cal/")
        << QStringLiteral("http://dav.example.org:8080/my cal/")
        << QStringLiteral("http://bob@dav.example.org:8080/my%20cal/u1@vendrake.ics");
    QTest::newRow("Cyrillic path") << QStringLiteral("https://dav.example.org/дела/")
                                   << QStringLiteral("https://dav.example.org/дела/")
                                   << QStringLiteral(
                                          "https://dav.example.org/%D0%B4%D0%B5%D0%BB%D0%B0/u1@vendrake.ics");
}

void TestCalendar::calDavAddress() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, resource);
    const CalDavStore store(typed);
    QCOMPARE(store.describe(), shown);
    QCOMPARE(store.resourceUrl(QStringLiteral("u1@vendrake")), resource);
}

void TestCalendar::calDavRoundTrip() {
    if (Radicale::program().isEmpty())
        QSKIP("radicale is not installed");
    Radicale server;
    const QString started = server.start(QStringLiteral("authenticated"));
    QVERIFY2(started.isEmpty(), qPrintable(started));

    // A calendar collection under a principal collection.
    QCOMPARE(http("MKCOL", server.base() + "/user/").status, 201L);
    QCOMPARE(http("MKCALENDAR", server.base() + "/user/cal/").status, 201L);

    // Without the trailing slash, as a user might type it.
    const QString text = QStringLiteral("Заседание; зал 5");
    CalDavStore store(server.base() + "/user/cal");
    QCOMPARE(store.describe(), server.base() + "/user/cal/");
    store.add(march15(text));
    store.add(march15(text));

    const HttpReply listing = http("PROPFIND", server.base() + "/user/cal/",
                                   "<?xml version=\"1.0\"?><propfind xmlns=\"DAV:\"><prop><getetag/></prop></propfind>",
                                   {"Depth: 1", "Content-Type: application/xml"});
    QCOMPARE(listing.status, 207L);
    QStringList hrefs;
    const QRegularExpression hrefRe(QStringLiteral("<(?:\\w+:)?href>([^<]+\\.ics)</(?:\\w+:)?href>"));
    for (auto m = hrefRe.globalMatch(QString::fromUtf8(listing.body)); m.hasNext();)
        hrefs << m.next().captured(1);
    QCOMPARE(hrefs.size(), 2);

    QStringList uids;
    for (const QString &href : hrefs) {
        const HttpReply got = http("GET", server.base() + href);
        QCOMPARE(got.status, 200L);
        IcalPtr cal = parseIcal(got.body);
        QVERIFY(cal);
        const auto events = subComponents(cal.get(), ICAL_VEVENT_COMPONENT);
        QCOMPARE(events.size(), size_t(1));
        checkEvent(events[0], QDate(2027, 3, 15), QTime(14, 30), text);
        // The resource is named after the event's UID.
        const QString uid = QString::fromUtf8(icalcomponent_get_uid(events[0]));
        QCOMPARE(QUrl::fromPercentEncoding(href.section(QLatin1Char('/'), -1).toUtf8()), uid + QStringLiteral(".ics"));
        uids << uid;
        if (!icalendarPython().isEmpty()) {
            const QJsonArray pyEvents = readWithPython(got.body).value("events").toArray();
            QCOMPARE(pyEvents.size(), 1);
            checkPythonEvent(pyEvents[0].toObject(), QStringLiteral("2027-03-15T14:30:00"), text);
        }
    }
    QVERIFY(uids[0] != uids[1]);
    QCOMPARE(server.storedItems().size(), 2);
}

void TestCalendar::calDavFailures_data() {
    QTest::addColumn<QString>("rights"); // empty: no server at all
    QTest::addColumn<QByteArray>("rulesFile");
    QTest::addColumn<QByteArray>("netrc"); // the user's ~/.netrc
    QTest::addColumn<QString>("reason");   // what the message says after the store

    // bob may only read; the server knows him only through the credentials
    // that libcurl takes from ~/.netrc.
    const QByteArray readOnly = "[bob-read]\nuser: bob\ncollection: .*\npermissions: Rr\n";
    const QByteArray bob = "machine 127.0.0.1 login bob password not-logged\n";
    QTest::newRow("unreachable") << QString() << QByteArray() << QByteArray() << QString();
    QTest::newRow("forbidden (403)") << QStringLiteral("from_file") << readOnly << bob << QStringLiteral("HTTP 403");
    QTest::newRow("no credentials (401)")
        << QStringLiteral("from_file") << readOnly << QByteArray() << QStringLiteral("HTTP 401");
    QTest::newRow("no such collection (409)")
        << QStringLiteral("authenticated") << QByteArray() << QByteArray() << QStringLiteral("HTTP 409");
}

void TestCalendar::calDavFailures() {
    QFETCH(QString, rights);
    QFETCH(QByteArray, rulesFile);
    QFETCH(QByteArray, netrc);
    QFETCH(QString, reason);

    const QString netrcPath = m_home.filePath(QStringLiteral(".netrc"));
    QFile::remove(netrcPath);
    if (!netrc.isEmpty()) {
        QVERIFY(writeFile(netrcPath, netrc));
        QFile::setPermissions(netrcPath, QFile::ReadOwner | QFile::WriteOwner);
    }
    const auto removeNetrc = qScopeGuard([&] { QFile::remove(netrcPath); });

    std::optional<Radicale> server;
    QString base;
    if (rights.isEmpty()) {
        const quint16 port = freePort();
        QVERIFY(port);
        base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    } else {
        if (Radicale::program().isEmpty())
            QSKIP("radicale is not installed");
        server.emplace();
        const QString started = server->start(rights, rulesFile);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        base = server->base();
    }

    CalDavStore store(base + "/user/cal/");
    try {
        store.add(march15());
        QFAIL("the appointment was accepted");
    } catch (const Error &e) {
        const QString prefix = QStringLiteral("Не удалось сохранить в календарь %1/user/cal/: ").arg(base);
        QVERIFY2(e.message().startsWith(prefix), qPrintable(e.message()));
        const QString said = e.message().mid(prefix.size());
        QVERIFY2(!said.trimmed().isEmpty(), qPrintable(e.message()));
        if (!reason.isEmpty())
            QVERIFY2(said.startsWith(reason), qPrintable(e.message()));
        QVERIFY2(!e.message().contains(QLatin1String("not-logged")), qPrintable(e.message()));
    }
    if (server)
        QCOMPARE(server->storedItems(), QStringList());
}

void TestCalendar::calDavRequest_data() {
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<QString>("failure"); // empty: stored
    QTest::newRow("created") << QByteArray("HTTP/1.1 201 Created") << QString();
    QTest::newRow("no content") << QByteArray("HTTP/1.1 204 No Content") << QString();
    QTest::newRow("already there") << QByteArray("HTTP/1.1 412 Precondition Failed")
                                   << QStringLiteral("HTTP 412 Precondition Failed");
    QTest::newRow("server error") << QByteArray("HTTP/1.1 500 Internal Server Error")
                                  << QStringLiteral("HTTP 500 Internal Server Error");
    // A redirect is not followed: the calendar lives where the user said.
    QTest::newRow("redirect") << QByteArray("HTTP/1.1 301 Moved Permanently\r\nLocation: /elsewhere/")
                              << QStringLiteral("HTTP 301 Moved Permanently");
}

void TestCalendar::calDavRequest() {
    QFETCH(QByteArray, statusLine);
    QFETCH(QString, failure);
    OneShotHttpServer server(statusLine + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    QVERIFY(server.port());
    const QString collection = QStringLiteral("http://127.0.0.1:%1/dav/cal/").arg(server.port());
    CalDavStore store(collection);
    try {
        store.add(march15());
        QVERIFY2(failure.isEmpty(), "a failure was taken for success");
    } catch (const Error &e) {
        QVERIFY2(!failure.isEmpty(), qPrintable(e.message()));
        QCOMPARE(e.message(), QStringLiteral("Не удалось сохранить в календарь %1: %2").arg(collection, failure));
    }

    // One PUT of a new resource named after the event's UID.
    const QByteArray request = server.request();
    const qsizetype headEnd = request.indexOf("\r\n\r\n");
    QVERIFY2(headEnd > 0, request.constData());
    const QList<QByteArray> head = request.left(headEnd).split('\n');
    QStringList headers;
    for (const QByteArray &line : head.mid(1))
        headers << QString::fromLatin1(line.trimmed()).toLower();
    QVERIFY(headers.contains(QStringLiteral("if-none-match: *")));
    QVERIFY(headers.contains(QStringLiteral("content-type: text/calendar; charset=utf-8")));
    QVERIFY(!request.left(headEnd).toLower().contains("authorization:")); // no ~/.netrc entry

    IcalPtr cal = parseIcal(request.mid(headEnd + 4));
    QVERIFY(cal);
    const auto events = subComponents(cal.get(), ICAL_VEVENT_COMPONENT);
    QCOMPARE(events.size(), size_t(1));
    checkEvent(events[0], QDate(2027, 3, 15), QTime(14, 30), QStringLiteral("Подать апелляцию"));
    const QString uid = QString::fromUtf8(icalcomponent_get_uid(events[0]));
    const QList<QByteArray> requestLine = head.first().trimmed().split(' ');
    QCOMPARE(requestLine.size(), 3);
    QCOMPARE(requestLine[0], QByteArray("PUT"));
    QCOMPARE(QUrl::fromPercentEncoding(requestLine[1]), QStringLiteral("/dav/cal/%1.ics").arg(uid));
}

QTEST_GUILESS_MAIN(TestCalendar)
#include "test_calendar.moc"
