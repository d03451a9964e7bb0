#include "DatagramSocket.h"

#include "Ipv4Text.h"

#include <QRegularExpression>

DatagramSocket::~DatagramSocket() = default;

std::optional<QHostAddress> ipv4Literal(const QString &host)
{
    if (const std::optional<quint32> address = varo::readIPv4(QStringView(host).trimmed()))
        return QHostAddress(*address);
    return std::nullopt;
}

bool looksLikeNumericAddress(const QString &host)
{
    if (ipv4Literal(host))
        return false;
    // The name service turns full-width digits and dots (the ideographic full stop too) into plain ones
    // before it reads a name as an address.
    QString text = host.normalized(QString::NormalizationForm_KC).trimmed();
    text.replace(QChar(0x3002), u'.');
    static const QRegularExpression number(QStringLiteral("^([0-9]+|0[xX][0-9a-fA-F]*)$"));
    bool anyNumber = false;
    for (const QString &part : text.split(u'.')) {
        if (part.isEmpty())
            continue; // "1..2" or a dot at the end is a mistyped address all the same
        if (!number.match(part).hasMatch())
            return false;
        anyNumber = true;
    }
    return anyNumber;
}

QString dottedIPv4(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

bool sameIPv4Host(const QHostAddress &a, const QHostAddress &b)
{
    return a.isEqual(b, QHostAddress::TolerantConversion);
}

bool NetworkAdapter::holds(const QHostAddress &address) const
{
    const std::optional<QHostAddress> v4 = ipv4Literal(dottedIPv4(address));
    return v4 && v4->isInSubnet(ip, prefixLength);
}

QString NetworkAdapter::describe() const
{
    return QStringLiteral("%1, %2/%3").arg(name, dottedIPv4(ip)).arg(prefixLength);
}
