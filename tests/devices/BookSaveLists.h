#pragma once
// The two address books that book_save_loop writes in turn and that the kill test expects to find: long
// enough that a save takes a while, and different in every line so that a mix of both shows.

#include "AddressBookFile.h"

inline QList<BookEntry> bookSaveList(int which)
{
    const int count = which == 0 ? 3000 : 2000;
    QList<BookEntry> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        entries.append({QStringLiteral("list %1 entry %2 \xe9\xff").arg(which).arg(i),
                        QStringLiteral("10.%1.%2.%3").arg(which).arg(i / 256).arg(i % 256),
                        QStringLiteral("Owner%1/Dev%2").arg(which).arg(i)});
    }
    return entries;
}
