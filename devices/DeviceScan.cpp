#include "DeviceScan.h"

#include "MultiEchoRequest.h"
#include "ucVaro.h"

DeviceScan scanByBroadcast(ucVaro &varo)
{
    DeviceScan scan;
    varo.C_Echo();
    // Every record that reads as a device is listed, whatever the first record's status letter set
    // ErrCode to; after a time-out or a failed send there are none.
    scan.found = ParseEchoScan(varo.GetData());
    scan.lostReplies = varo.LostReplies();
    scan.sent = varo.ErrCode() != ucVaro::ErrNetworkNotInstalled;
    return scan;
}

DeviceScan scanHosts(MultiEchoRequest &request, const QStringList &hosts)
{
    request.start(hosts);
    request.waitForFinished();
    // The records of every host that answered, as one echo list: a reply's own line ends are blanks in its
    // record, so no reply can add a record, or an address, of its own.
    QString records;
    for (const MultiEchoRequest::Result &result : request.results())
        records += result.record;
    DeviceScan scan;
    scan.found = ParseEchoScan(records);
    scan.reach = ScanReach::DirectedEcho;
    return scan;
}

QString scanLeftOut(const EchoScan &found, qint32 lostReplies)
{
    const auto count = [](qsizetype n, const char *one, const char *many) {
        return QString::number(n) + u' ' + QLatin1String(n == 1 ? one : many);
    };
    QStringList notes;
    if (found.duplicates > 0)
        notes << count(found.duplicates, "duplicate reply left out", "duplicate replies left out");
    if (found.unreadable > 0)
        notes << count(found.unreadable, "reply could not be read", "replies could not be read");
    if (lostReplies > 0)
        notes << count(lostReplies, "reply lost in a full receive buffer", "replies lost in a full receive buffer");
    return notes.join(QStringLiteral(", "));
}

QString scanSummary(const EchoScan &found, qint32 lostReplies)
{
    QString text =
        found.devices.isEmpty() ? QStringLiteral("No available devices found!") : QStringLiteral("Scan completed!");
    const QString leftOut = scanLeftOut(found, lostReplies);
    if (!leftOut.isEmpty())
        text += QStringLiteral(" (") + leftOut + u')';
    return text;
}
