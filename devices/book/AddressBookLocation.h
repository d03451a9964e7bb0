#pragma once
// Where the device manager keeps its address book, for the manager itself and for the command line that
// reads the same book. A book stays beside the program only when one already stands there (a portable
// copy); a fresh book never goes into the program's folder, which may be a system folder the user only
// happens to be able to write (an installation run as root).

#include <QString>

namespace AddressBookLocation {

// The rule alone, with both folders given, so that tests choose them: the book beside the program when
// it exists there, otherwise in the per-user folder. Creates nothing: the first save into userDataDir()
// makes that folder.
QString locate(const QString &programDir, const QString &userDataDir);

// The manager's per-user data folder ("Varo Manager" in the user's data location), the same whichever
// program asks.
QString userDataDir();

// locate() for this installation: the folder of the running program and userDataDir().
QString managerBookPath();

} // namespace AddressBookLocation
