#pragma once
// Readers of the two replies that carry more than one value: the echo reply (a device's identity) and
// the status reply (routing buffers, data connection, serial port). Fields are "/"-separated text read
// by position; coded characters become display texts through the Describe... lookups. Pure functions.

#include <QList>
#include <QString>

#include <optional>

// A directed echo as GetData hands it over: status letter + MAC / port / state / - / owner / device /
// sender IP (+ CR LF, which stays part of SenderIP).
struct EchoReply {
    QString MAC;
    QString DataPort;
    QString ConnectionState; // one character, or empty when the state field is too short
    QString OwnerName;
    QString DeviceName;
    QString SenderIP;
};

// A status reply: status letter + remote IP / remote port / five buffer figures / baud-rate code /
// port state string / line letters.
struct StatusReply {
    QString RemoteIP;
    QString RemotePort;
    QString E2S_Data;
    QString E2S_Capacity;
    QString S2E_Committed;
    QString S2E_Data;
    QString S2E_Capacity;
    QString BaudrateCode;
    QString PortState; // positions 1 to 5 of the port state string, each one character or empty
    QString CommMode;
    QString FlowControl;
    QString Parity;
    QString DataBits;
    QString Lines;
};

// One device of a broadcast echo.
struct EchoListEntry {
    QString MAC;
    QString SenderIP;
    QString Names; // owner + "/" + device, or empty when both are empty
    // Read by ParseEchoScan only: the fields a list of devices may show beside the names.
    QString DataPort;
    QString ConnectionState; // one character, or empty when the state field is too short
    QString OwnerName;
    QString DeviceName;
    // Read by ParseEchoScan only: how many of the scan's replies came with this MAC from this address. More than
    // one is a copy, or several devices with one MAC, which nothing sent by MAC can tell apart.
    qsizetype Replies = 1;
};

// A reader's result: the record, or the message that says why the text could not be read.
template <typename T> struct Parsed {
    std::optional<T> value;
    QString failure;
    bool ok() const { return value.has_value(); }
};

Parsed<EchoReply> ParseEchoReply(const QString &text);
Parsed<StatusReply> ParseStatusReply(const QString &text);
QList<EchoListEntry> ParseEchoList(const QString &text);

// The devices of a broadcast echo as a scan lists them. A record is a device when it begins with "A", its
// MAC is six numbers 0 to 255 and all its fields are there (MAC, port, state, one more, owner, device name,
// sender); further fields before the names are tolerated. The first record of an address and MAC is listed,
// later ones are duplicates (counted in the listed one's Replies too); the others are counted as unreadable,
// never listed.
struct EchoScan {
    QList<EchoListEntry> devices;
    qsizetype duplicates = 0;
    qsizetype unreadable = 0;
};
EchoScan ParseEchoScan(const QString &text);

// True for six decimal numbers 0 to 255 joined by "." (the MAC form of the devices).
bool IsMacAddressText(QStringView text);

struct BufferFigureTexts {
    QString EthernetToSerial; // data / capacity
    QString SerialToEthernet; // committed / data / capacity
};
BufferFigureTexts BufferFigures(const StatusReply &status);

QString DescribeConnectionState(const QString &state);
QString DescribePortState(const QString &state);
QString DescribeCommMode(const QString &mode);
QString DescribeFlowControl(const QString &flowControl);
QString DescribeParity(const QString &parity);
QString DescribeBaudrate(const QString &code);
// "High" when the line's letter (C, S, R or T) occurs in `lines`, "Low" otherwise.
QString DescribeLine(const QString &lines, QChar letter);
