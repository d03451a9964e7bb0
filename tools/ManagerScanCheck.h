#pragma once
// For scripts only (screenshots and the demo): opens the device manager over the tester as the "Zanvo-like"
// button does, runs its scan, prints one line per device found and can save a picture of the window.

#include "ucVaro.h"

struct Pictures;
class QWidget;

namespace ui {
class Toolkit;
}

// Prints "MAC<TAB>IP<TAB>names" per row on standard output; saves manager-main-window.png (or, for the whole
// screen, screen-manager.png) when pictures are wanted. Returns 0 when at least one device was found, 3
// otherwise.
int scanAndReport(ui::Toolkit &toolkit, const VaroFactory &makeVaro, QWidget *parent, const Pictures &pictures);
