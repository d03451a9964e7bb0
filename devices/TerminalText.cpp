/*
 * Turns raw bytes into hex pairs or readable Latin-1 text, and typed hex back into bytes. The
 * functions share no state, so they can be called in any order.
 */
#include "TerminalText.h"

QStringList lineEndingNames()
{
    // A name's position is its LineEnding value, so both lists must change together.
    return {QStringLiteral("None"), QStringLiteral("CR"), QStringLiteral("LF"), QStringLiteral("CR LF")};
}

QByteArray lineEndingBytes(LineEnding ending)
{
    switch (ending) {
    case LineEnding::None:
        return {};
    case LineEnding::CR:
        return "\r";
    case LineEnding::LF:
        return "\n";
    case LineEnding::CRLF:
        return "\r\n";
    }
    return {};
}

QString hexText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString visibleText(const QByteArray &bytes, bool showLineEnds)
{
    QString text;
    for (const char c : bytes) {
        // Where plain char is signed, 0xE9 would compare as -23, below 0x20, and show as a control
        // character.
        const auto byte = uchar(c);
        if (c == '\r' || c == '\n') {
            if (showLineEnds)
                text += c == '\r' ? QStringLiteral("<CR>") : QStringLiteral("<LF>");
            // With marks on, CR adds only its mark, so CR LF gives "<CR><LF>" and a single break.
            if (c == '\n' || !showLineEnds)
                text += QChar(c == '\n' ? u'\n' : u'\r');
        } else if (byte < 0x20 || byte == 0x7f) {
            // Other control characters would steer a terminal or vanish in a window.
            text += QStringLiteral("<%1>").arg(byte, 2, 16, QChar(u'0')).toUpper();
        } else {
            text += QChar(byte);
        }
    }
    return text;
}

std::optional<QByteArray> bytesFromHex(const QString &text)
{
    QByteArray digits;
    for (const QChar c : text) {
        if (c == u' ' || c == u'\t')
            continue;
        if (!(c >= u'0' && c <= u'9') && !(c.toLower() >= u'a' && c.toLower() <= u'f'))
            return std::nullopt;
        digits += char(c.toLatin1());
    }
    // fromHex() would accept an odd count by assuming a leading zero, reading "535" as 05 35.
    if (digits.isEmpty() || digits.size() % 2 != 0)
        return std::nullopt;
    return QByteArray::fromHex(digits);
}

QString timeStamp(const QTime &time)
{
    return time.toString(QStringLiteral("HH:mm:ss.zzz"));
}
