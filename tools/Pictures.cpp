#include "Pictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

bool Pictures::save(QWidget &window, const QString &name) const
{
    if (!QDir().mkpath(directory))
        return false;
    QCoreApplication::processEvents(); // lay out and paint what just changed
    const QPixmap picture = wholeScreen ? window.screen()->grabWindow(0) : window.grab();
    return picture.save(QDir(directory).filePath(name));
}
