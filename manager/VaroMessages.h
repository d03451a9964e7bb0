#pragma once
// Shows the protocol component's own message boxes (a send the network refused) through the window's
// toolkit, with a warning icon and an OK button.

class ucVaro;

namespace ui {
class Toolkit;
}

void showVaroMessagesWith(ucVaro &varo, ui::Toolkit &toolkit);
