/*
 * Turns datagrams and device events into single lines on standard output. received() and sent()
 * mask secrets in the raw bytes first, then quoted() makes the result printable, and line() writes
 * it. Only line() ignores the enabled flag.
 */
#include "DatagramLog.h"

#include <cstdio>

namespace sim {

namespace {

constexpr qsizetype ShownBytes = 160;
const QByteArray Mask = "***";

QString endpoint(const QHostAddress &address, quint16 port)
{
    return address.toString() + u':' + QString::number(port);
}

} // namespace

void DatagramLog::line(const QString &text)
{
    std::fputs(qPrintable(text), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString DatagramLog::quoted(const QByteArray &payload)
{
    QString text = QStringLiteral("\"");
    for (qsizetype i = 0; i < qMin(payload.size(), ShownBytes); ++i) {
        // Unsigned, so that bytes from 0x80 up compare as large values and come out as two hex
        // digits. A carriage return is shown as \x0d, which keeps each entry on one line.
        const auto c = static_cast<unsigned char>(payload.at(i));
        if (c == '"' || c == '\\')
            text += u'\\' + QChar(c);
        else if (c >= 0x20 && c < 0x7f)
            text += QChar(c);
        else
            text += QStringLiteral("\\x%1").arg(c, 2, 16, QChar(u'0'));
    }
    text += u'"';
    // A payload of 200 bytes shows its first 160, then "... (200 bytes)".
    if (payload.size() > ShownBytes)
        text += QStringLiteral("... (%1 bytes)").arg(payload.size());
    return text;
}

QByteArray DatagramLog::maskedCommand(const QByteArray &command)
{
    // A bare "L" carries no value and is shown as it is.
    if (command.startsWith('L') && command.size() > 1)
        return "L" + Mask;
    if (command.startsWith("SPW") && command.size() > 3)
        return "SPW" + Mask;
    if (command.startsWith('A')) { // MAC "/" password "/" new IP
        const qsizetype first = command.indexOf('/');
        const qsizetype last = command.lastIndexOf('/');
        if (first >= 0 && last > first)
            return command.left(first + 1) + Mask + command.mid(last);
    }
    return command;
}

void DatagramLog::received(const QHostAddress &at, const QHostAddress &from, quint16 port, const QByteArray &command)
{
    if (m_enabled)
        line(QStringLiteral("rx %1 <- %2 %3").arg(at.toString(), endpoint(from, port), quoted(maskedCommand(command))));
}

void DatagramLog::sent(const QHostAddress &from, const QHostAddress &to, quint16 port, const QByteArray &reply,
                       bool secret, std::optional<int> copyAfterMs)
{
    if (!m_enabled)
        return;
    // The first byte of a secret reply stays readable; a reply of one byte has nothing to hide.
    const QByteArray shown = secret && reply.size() > 1 ? reply.left(1) + Mask : reply;
    QString text = QStringLiteral("tx %1 -> %2 %3").arg(from.toString(), endpoint(to, port), quoted(shown));
    if (copyAfterMs)
        text += QStringLiteral(" (copy after %1 ms)").arg(*copyAfterMs);
    line(text);
}

void DatagramLog::note(const QString &text)
{
    if (m_enabled)
        line(text);
}

} // namespace sim
