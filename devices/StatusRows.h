#pragma once
// The routing status of one device as rows of text: the section titles, captions, values and
// explanations that the status window shows, built from a device's echo and status replies. No widgets,
// so that the status window and the command line show the same rows.

#include "EchoStatusReplies.h"

#include <QList>
#include <QString>

struct StatusRow {
    QString caption;     // may hold CR LF where the window breaks it over two lines
    QString value;       // empty on a section row
    QString explanation; // empty where the row has none
    bool section = false;
};

inline constexpr int StatusRowCount = 19;
inline constexpr int FirstStatusLineRow = 15; // CTS, DSR, RTS, DTR: "High" or "Low"

// The 19 rows in the window's order: buffers, network, serial port and lines.
QList<StatusRow> StatusRows(const EchoReply &echo, const StatusReply &status);
