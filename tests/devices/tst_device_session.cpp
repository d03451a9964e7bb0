// The device session that both faces work a device through: the login loop and its password source, the
// tries of each command, a stop between tries, and when the logout is sent. A fake device answers every
// datagram from a script; the test reads what went on the wire.

#include "DeviceSession.h"
#include "FakeDatagramSocket.h"
#include "FakeTickClock.h"
#include "PasswordSource.h"
#include "ucVaro.h"

#include <QTest>

#include <deque>

namespace {

const QString Ip = QStringLiteral("127.0.0.10");

// A device that answers each datagram with the next reply of its script (none: silence, a time-out).
struct Device {
    FakeDatagramSocket *socket = new FakeDatagramSocket;
    FakeTickClock *clock = new FakeTickClock;
    ucVaro varo{std::unique_ptr<DatagramSocket>(socket), std::unique_ptr<TickClock>(clock)};
    std::deque<std::optional<QByteArray>> replies;

    Device()
    {
        varo.setTimeout(100);
        socket->onSend = [this](const SentDatagram &) {
            if (replies.empty())
                return;
            const std::optional<QByteArray> reply = replies.front();
            replies.pop_front();
            if (reply)
                clock->schedule(1, [this, payload = *reply] { socket->deliver(payload, Ip); });
        };
    }

    QStringList sent() const
    {
        QStringList datagrams;
        for (const SentDatagram &d : socket->sent)
            datagrams << QString::fromLatin1(d.payload);
        return datagrams;
    }
};

// Gives the passwords of its list, one per denial, then none; counts what it was asked.
class ScriptedPasswords final : public PasswordSource {
public:
    ScriptedPasswords(QString first, QStringList answers) : m_first(std::move(first)), m_answers(std::move(answers)) {}
    QString firstPassword() override { return m_first; }
    std::optional<QString> passwordAfterDenial(int denials) override
    {
        askedAfter << denials;
        if (m_answers.isEmpty())
            return std::nullopt;
        return m_answers.takeFirst();
    }
    QString whyNoPassword(int denials) const override { return QStringLiteral("gave up after %1").arg(denials); }

    QList<int> askedAfter;

private:
    QString m_first;
    QStringList m_answers;
};

SessionOptions triesOf(int each)
{
    SessionOptions options;
    options.tries = {.login = each, .read = each, .write = each, .query = each};
    return options;
}

using Replies = QList<std::optional<QByteArray>>;

} // namespace

Q_DECLARE_METATYPE(DeviceSession::LoginResult)

class TestDeviceSession : public QObject {
    Q_OBJECT
private slots:
    void loginLoop_data();
    void loginLoop();
    void triesEndAtTheFirstAnswerOrTheStop_data();
    void triesEndAtTheFirstAnswerOrTheStop();
    void afterARebootTheDeviceIsAskedWithThePasswordItTook();
    void logoutIsSentOnlyWhenAsked();
};

void TestDeviceSession::loginLoop_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QStringList>("answers"); // of the password source, one per denial
    QTest::addColumn<int>("tries");
    QTest::addColumn<Replies>("replies");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QList<int>>("askedAfter");
    QTest::addColumn<DeviceSession::LoginResult>("result");
    QTest::addColumn<QString>("error");

    using R = DeviceSession::LoginResult;
    const std::optional<QByteArray> ok = QByteArray("A");
    const std::optional<QByteArray> denied = QByteArray("D");
    const std::optional<QByteArray> silent;

    QTest::newRow("no password") << "" << QStringList{} << 1 << Replies{ok} << QStringList{"L"} << QList<int>{}
                                 << R::LoggedIn << "";
    QTest::newRow("the file's password first")
        << "pw" << QStringList{} << 1 << Replies{ok} << QStringList{"Lpw"} << QList<int>{} << R::LoggedIn << "";
    QTest::newRow("asked after the first denial") << "" << QStringList{"pw"} << 1 << Replies{denied, ok}
                                                  << QStringList{"L", "Lpw"} << QList<int>{1} << R::LoggedIn << "";
    QTest::newRow("asked again while denied") << "" << QStringList{"a", "b"} << 1 << Replies{denied, denied, ok}
                                              << QStringList{"L", "La", "Lb"} << QList<int>{1, 2} << R::LoggedIn << "";
    QTest::newRow("nothing more to try") << "" << QStringList{"a"} << 1 << Replies{denied, denied}
                                         << QStringList{"L", "La"} << QList<int>{1, 2} << R::NoPassword
                                         << "gave up after 2";
    QTest::newRow("another error ends it, unasked")
        << "" << QStringList{"a"} << 1 << Replies{QByteArray("F")} << QStringList{"L"} << QList<int>{} << R::Failed
        << "login: COMMAND_EXECUTION_FAILED";
    QTest::newRow("a time-out is sent again, up to the tries")
        << "" << QStringList{} << 3 << Replies{silent, silent, ok} << QStringList{"L", "L", "L"} << QList<int>{}
        << R::LoggedIn << "";
    QTest::newRow("once when the face says once") << "" << QStringList{} << 1 << Replies{silent} << QStringList{"L"}
                                                  << QList<int>{} << R::Failed << "login: VARO_ERR_TIMEOUT";
}

void TestDeviceSession::loginLoop()
{
    QFETCH(QString, first);
    QFETCH(QStringList, answers);
    QFETCH(int, tries);
    QFETCH(Replies, replies);
    Device device;
    device.replies.assign(replies.begin(), replies.end());
    ScriptedPasswords passwords(first, answers);
    DeviceSession session(device.varo, Ip, passwords, triesOf(tries));

    QTEST(session.logIn(), "result");
    QTEST(device.sent(), "sent");
    QTEST(passwords.askedAfter, "askedAfter");
    QFETCH(DeviceSession::LoginResult, result);
    if (result != DeviceSession::LoginResult::LoggedIn)
        QTEST(session.error(), "error");
}

void TestDeviceSession::triesEndAtTheFirstAnswerOrTheStop_data()
{
    QTest::addColumn<int>("tries");
    QTest::addColumn<Replies>("replies");
    QTest::addColumn<int>("stopAfter"); // stop requested once this many datagrams went out (0: never)
    QTest::addColumn<int>("datagrams");
    QTest::addColumn<bool>("read");

    const std::optional<QByteArray> silent;
    QTest::newRow("answered at once") << 4 << Replies{QByteArray("A7")} << 0 << 1 << true;
    QTest::newRow("answered at the last try")
        << 4 << Replies{silent, silent, silent, QByteArray("A7")} << 0 << 4 << true;
    QTest::newRow("never answered") << 4 << Replies{} << 0 << 4 << false;
    QTest::newRow("an error is not asked again") << 4 << Replies{QByteArray("C")} << 0 << 1 << false;
    QTest::newRow("a stop ends the tries") << 4 << Replies{} << 2 << 2 << false;
}

void TestDeviceSession::triesEndAtTheFirstAnswerOrTheStop()
{
    QFETCH(int, tries);
    QFETCH(Replies, replies);
    QFETCH(int, stopAfter);
    Device device;
    device.replies.assign(replies.begin(), replies.end());
    ScriptedPasswords passwords({}, {});
    SessionOptions options = triesOf(tries);
    options.stopRequested = [&] { return stopAfter > 0 && device.socket->sent.size() >= stopAfter; };
    DeviceSession session(device.varo, Ip, passwords, options);

    const std::optional<QString> value = session.read(QStringLiteral("BR"));
    QTEST(int(device.socket->sent.size()), "datagrams");
    QTEST(value.has_value(), "read");
    if (value)
        QCOMPARE(*value, QStringLiteral("7"));
    for (const QString &datagram : device.sent())
        QCOMPARE(datagram, QStringLiteral("GBR"));
}

void TestDeviceSession::afterARebootTheDeviceIsAskedWithThePasswordItTook()
{
    Device device;
    device.replies = {QByteArray("D"), QByteArray("A"), QByteArray("D")};
    ScriptedPasswords passwords({}, {"pw", "never asked"});
    DeviceSession session(device.varo, Ip, passwords, triesOf(1));
    QVERIFY(session.login());
    session.reboot();
    QVERIFY(!session.isLoggedIn());
    QCOMPARE(session.logIn(), DeviceSession::LoginResult::Failed);
    QCOMPARE(device.sent(), (QStringList{"L", "Lpw", "E", "Lpw"}));
    QCOMPARE(passwords.askedAfter, QList<int>{1});
    QCOMPARE(session.error(), QStringLiteral("login: ACCESS_DENIED"));
}

void TestDeviceSession::logoutIsSentOnlyWhenAsked()
{
    ScriptedPasswords passwords({}, {});
    {
        Device device; // never logged in: neither a logout nor the destructor sends one
        {
            DeviceSession session(device.varo, Ip, passwords, triesOf(1));
            session.logout();
        }
        QCOMPARE(device.sent(), QStringList{});
    }
    {
        Device device; // a window sends it on every way out
        DeviceSession session(device.varo, Ip, passwords, triesOf(1));
        session.logout(DeviceSession::Logout::Always);
        QCOMPARE(device.sent(), QStringList{"O"});
    }
    {
        Device device; // logged in: the destructor logs out, once
        device.replies = {QByteArray("A"), QByteArray("A")};
        {
            DeviceSession session(device.varo, Ip, passwords, triesOf(1));
            QVERIFY(session.login());
        }
        QCOMPARE(device.sent(), (QStringList{"L", "O"}));
    }
    {
        Device device; // unless its owner logs out itself
        device.replies = {QByteArray("A")};
        {
            SessionOptions options = triesOf(1);
            options.logoutWhenDestroyed = false;
            DeviceSession session(device.varo, Ip, passwords, options);
            QVERIFY(session.login());
        }
        QCOMPARE(device.sent(), QStringList{"L"});
    }
}

QTEST_GUILESS_MAIN(TestDeviceSession)
#include "tst_device_session.moc"
