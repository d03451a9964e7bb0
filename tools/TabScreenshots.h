#pragma once
// Pictures of the tester window for the screenshot script: one PNG per tab, drawn by the window itself, so
// that no screen-capture tool is needed.

struct Pictures;
class frmMain_usVaro_Tester;

// Brings each tab to the front in turn and saves the window's picture as tester-<n>-<tab caption>.png (or,
// for the whole screen, screen-tester-<n>-<tab caption>.png); true when every file was written.
bool saveTabScreenshots(frmMain_usVaro_Tester &window, const Pictures &pictures);
