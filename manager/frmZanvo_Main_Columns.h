#pragma once
// The columns of the main window's two lists, which its source files share.

constexpr int CommentColumn = 0; // address book list
constexpr int MacColumn = 0;     // device list
constexpr int IpColumn = 1;
constexpr int NamesColumn = 2;
