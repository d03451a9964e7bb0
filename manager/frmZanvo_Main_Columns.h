#pragma once
// The columns of the main window's two lists, which its source files share.

constexpr int CommentColumn = 0; // address book list
constexpr int MacColumn = 0;     // device list
constexpr int IpColumn = 1;
constexpr int NamesColumn = 2;

// Data of a device row's MAC cell.
constexpr int ScanIndexRole = 0x0100 + 2; // Qt::UserRole + 2: the row's index in the last scan
constexpr int ConflictRole = 0x0100 + 3;  // why the device cannot be told apart by its address
