// "Configure selected devices..." of the main window.

#include "frmZanvo_Main.h"

void frmZanvo_Main::ConfigureDevices() {}
