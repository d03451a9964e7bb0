#pragma once
// A varo-sim process for integration tests: started with --log, ready once it has printed its "ready" line,
// killed when the object goes. Its log lines let a test wait for a device event (e.g. the end of a reboot)
// instead of guessing a duration.

#include <QHostAddress>
#include <QNetworkInterface>
#include <QProcess>
#include <QStringList>

// True inside the private test network of scripts/with-test-network, the only place a test may broadcast.
inline bool insideTestNetwork()
{
    return qgetenv("VARO_TEST_NETWORK") == "1" &&
           QNetworkInterface::allAddresses().contains(QHostAddress(QStringLiteral("198.18.0.1")));
}

class SimProcess {
public:
    static constexpr int StartTimeoutMs = 15000;
    static constexpr int EventTimeoutMs = 15000;

    explicit SimProcess(const QStringList &arguments);
    // A simulator in the network namespace of another process (a devices' side of the private test
    // network's --two-subnets layout), started through nsenter.
    SimProcess(const QStringList &arguments, qint64 networkOfProcess);
    ~SimProcess();
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    // Waits for the "ready" line; false when the simulator failed or did not get ready in time.
    bool waitForReady();
    // Waits for a log line that starts with `prefix`, among the lines seen so far or arriving later.
    bool waitForLine(const QString &prefix, int timeoutMs = EventTimeoutMs);
    // Waits for a simulator that refused its command line to end: its exit status, -1 when it ran on or crashed.
    int waitForExit();
    // Every line printed so far, and what went to standard error (for failure messages).
    QStringList lines();
    // The datagrams it received so far, as its log shows them ("rx 127.0.0.70 <- ... \"X\"" gives X).
    QStringList receivedCommands();
    QString diagnostics();

private:
    void takeOutput();
    bool hasLine(const QString &prefix) const;

    QProcess m_process;
    QStringList m_lines;
    QByteArray m_partial;
};
