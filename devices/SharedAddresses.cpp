/*
 * Finds addresses at which more than one device answers, by collecting the distinct MACs heard at
 * each. devicesAt first sends the directed echo to every address, then broadcasts for those with
 * fewer than two MACs, if it was given a broadcaster. Both steps add to one table through
 * addDevices, and find turns its entries with several MACs into reasons.
 */
#include "SharedAddresses.h"

#include "DatagramSocket.h"
#include "EchoStatusReplies.h"
#include "MultiEchoRequest.h"
#include "ucVaro.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcShared, "varo.shared")

namespace SharedAddresses {

namespace {

// The MACs form a set, so a device heard twice, by the directed echo and the broadcast, counts
// once.
void addDevices(QHash<QString, QSet<QString>> &macsAt, const QString &records, const QSet<QString> &asked)
{
    // Only records that read as a device count: a garbled reply names no device.
    for (const EchoListEntry &device : ParseEchoScan(records).devices) {
        const QString ip = device.SenderIP.trimmed();
        // A broadcast can bring replies from devices nobody asked about; they are dropped here.
        if (asked.contains(ip))
            macsAt[ip].insert(device.MAC.trimmed());
    }
}

void askDirected(MultiEchoRequest &request, const QStringList &ips, QHash<QString, QSet<QString>> &macsAt)
{
    // The listening time must be set before start(), so that it applies to this round.
    request.setListenAfterReply(ListenAfterReplyMs);
    request.start(ips);
    request.waitForFinished();
    const QSet<QString> asked(ips.cbegin(), ips.cend());
    for (const MultiEchoRequest::Result &result : request.results()) {
        QString records = result.record;
        // Further replies are joined to the first, so that one parse sees every device heard for
        // that request.
        for (const QString &further : result.furtherRecords)
            records += further;
        addDevices(macsAt, records, asked);
    }
}

// The system indexes of the adapters whose subnets hold any of the addresses.
QList<int> adaptersHolding(const QList<NetworkAdapter> &adapters, const QStringList &ips)
{
    QList<int> indexes;
    for (const QString &ip : ips) {
        const std::optional<QHostAddress> address = ipv4Literal(ip);
        if (!address)
            continue;
        for (const NetworkAdapter &adapter : adapters) {
            // An adapter that holds several of the addresses is listed once.
            if (adapter.canBroadcast && adapter.holds(*address) && !indexes.contains(adapter.index))
                indexes.append(adapter.index);
        }
    }
    return indexes;
}

void askByBroadcast(ucVaro &varo, const QStringList &ips, QHash<QString, QSet<QString>> &macsAt)
{
    const QList<int> through = adaptersHolding(varo.Adapters(), ips);
    if (through.isEmpty())
        return;
    qCInfo(lcShared) << "asking who answers at" << ips.size() << "address(es) with a broadcast through"
                     << through.size() << "adapter(s)";
    varo.setBroadcastAdapters(through);
    varo.C_Echo();
    // The selection is emptied again, so that it does not stay on the caller's ucVaro.
    varo.setBroadcastAdapters({});
    const QSet<QString> asked(ips.cbegin(), ips.cend());
    addDevices(macsAt, varo.GetData(), asked);
}

} // namespace

QHash<QString, QSet<QString>> devicesAt(MultiEchoRequest &request, ucVaro *broadcaster, const QStringList &ips)
{
    QHash<QString, QSet<QString>> macsAt;
    askDirected(request, ips, macsAt);
    // The broadcast costs its wait: only for the addresses the directed echo has not already shown shared.
    QStringList notYetShared;
    for (const QString &ip : ips) {
        // value() gives an empty set for a silent address without adding it to the table. With one
        // MAC from the directed echo and another from the broadcast, an address reaches two and is
        // reported by find.
        if (macsAt.value(ip).size() < 2)
            notYetShared.append(ip);
    }
    if (broadcaster && !notYetShared.isEmpty())
        askByBroadcast(*broadcaster, notYetShared, macsAt);
    return macsAt;
}

QHash<QString, QString> find(MultiEchoRequest &request, ucVaro *broadcaster, const QStringList &ips,
                             AddressConflicts::Face face)
{
    QHash<QString, QString> reasons;
    const QHash<QString, QSet<QString>> macsAt = devicesAt(request, broadcaster, ips);
    for (auto at = macsAt.cbegin(); at != macsAt.cend(); ++at) {
        if (at.value().size() > 1)
            reasons.insert(at.key(), AddressConflicts::sharedText(at.value().size(), at.key(), face));
    }
    return reasons;
}

} // namespace SharedAddresses
