#include "DatagramSocket.h"

DatagramSocket::~DatagramSocket() = default;

std::optional<QHostAddress> ipv4Literal(const QString &host)
{
    QHostAddress literal;
    if (literal.setAddress(host) && literal.protocol() == QAbstractSocket::IPv4Protocol)
        return literal;
    return std::nullopt;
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
