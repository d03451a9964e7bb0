// "Back up..." and "Restore..." of the main window.

#include "frmZanvo_Main.h"

void frmZanvo_Main::BackUpDevices() {}

void frmZanvo_Main::RestoreDevice() {}
