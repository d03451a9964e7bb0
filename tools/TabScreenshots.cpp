#include "TabScreenshots.h"

#include "Pictures.h"
#include "frmMain_usVaro_Tester.h"

#include <QRegularExpression>
#include <QTabWidget>

namespace {

// "Parameters && instructions" -> "parameters-instructions"
QString fileNamePart(const QString &caption)
{
    static const QRegularExpression notWordCharacters(QStringLiteral("[^a-z0-9]+"));
    QString part = caption.toLower().replace(notWordCharacters, QStringLiteral("-"));
    while (part.endsWith(u'-'))
        part.chop(1);
    return part;
}

} // namespace

bool saveTabScreenshots(frmMain_usVaro_Tester &window, const Pictures &pictures)
{
    bool allSaved = true;
    QTabWidget &tabs = *window.SSTab1;
    const QString prefix = pictures.wholeScreen ? QStringLiteral("screen-tester") : QStringLiteral("tester");
    for (int i = 0; i < tabs.count(); ++i) {
        tabs.setCurrentIndex(i);
        const QString name = QStringLiteral("%1-%2-%3.png").arg(prefix).arg(i + 1).arg(fileNamePart(tabs.tabText(i)));
        allSaved = pictures.save(window, name) && allSaved;
    }
    tabs.setCurrentIndex(0);
    return allSaved;
}
