#pragma once
// For scripts only (screenshots and the demo's self-check): opens the device manager over the tester,
// runs its scan, prints one line per device found and can save a picture of the window.

#include "ucVaro.h"

#include <QString>

class QWidget;

namespace ui {
class Toolkit;
}

// Prints "MAC<TAB>IP<TAB>names" per row on standard output; saves manager-main-window.png into
// screenshotDirectory when it is not empty. Returns 0 when at least one device was found, 3 otherwise.
int scanAndReport(ui::Toolkit &toolkit, const VaroFactory &makeVaro, QWidget *parent,
                  const QString &screenshotDirectory);
