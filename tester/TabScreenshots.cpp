/*
 * Brings each tab of the tester window to the front in turn and saves the whole window as a
 * numbered PNG.
 */
#include "TabScreenshots.h"

#include "frmMain_usVaro_Tester.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QRegularExpression>
#include <QTabWidget>

namespace {

// "Parameters && instructions" -> "parameters-instructions"
QString fileNamePart(const QString &caption)
{
    // Upper case must be gone first, as the class keeps a-z only. The "+" turns a run such as " &&
    // " into a single dash.
    static const QRegularExpression notWordCharacters(QStringLiteral("[^a-z0-9]+"));
    QString part = caption.toLower().replace(notWordCharacters, QStringLiteral("-"));
    while (part.endsWith(u'-'))
        part.chop(1);
    return part;
}

} // namespace

bool saveTabScreenshots(frmMain_usVaro_Tester &window, const QString &directory)
{
    if (!QDir().mkpath(directory))
        return false;
    bool allSaved = true;
    QTabWidget &tabs = *window.SSTab1;
    for (int i = 0; i < tabs.count(); ++i) {
        tabs.setCurrentIndex(i);
        QCoreApplication::processEvents(); // lay out and paint the page now in front
        const QString name = QStringLiteral("tester-%1-%2.png").arg(i + 1).arg(fileNamePart(tabs.tabText(i)));
        // The save stands left of && so that it still runs after an earlier failure.
        allSaved = window.grab().save(QDir(directory).filePath(name)) && allSaved;
    }
    tabs.setCurrentIndex(0);
    return allSaved;
}
