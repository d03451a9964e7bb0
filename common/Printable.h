#pragma once
// Outside text (a device's reply, a file, an argument) as it may stand in a message: control characters
// shown as \xNN, cut after `longest` characters, so that hostile text cannot flood or steer a terminal.

#include <QString>

QString printable(const QString &text, int longest = 40);
