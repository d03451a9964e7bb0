#pragma once
// Where and how the script tool saves its pictures: the window alone, drawn by itself, or the whole screen
// as it stands (to show how the windows fit a small screen).

#include <QString>

class QWidget;

struct Pictures {
    QString directory; // empty: no pictures
    bool wholeScreen = false;

    bool wanted() const { return !directory.isEmpty(); }
    // Saves <directory>/<name>; true when the file was written.
    bool save(QWidget &window, const QString &name) const;
};
