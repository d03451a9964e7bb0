#include "VaroMessages.h"

#include "Toolkit.h"
#include "ucVaro.h"

void showVaroMessagesWith(ucVaro &varo, ui::Toolkit &toolkit)
{
    QObject::connect(&varo, &ucVaro::messageBox, &varo, [&toolkit](const QString &text, const QString &title) {
        toolkit.message({text, title, ui::Icon::Warning, ui::Buttons::Ok});
    });
}
