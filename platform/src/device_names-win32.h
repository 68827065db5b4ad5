// The names Windows opens as a device in every directory.
#pragma once

#include <string_view>

namespace marvane::host::win32 {

// Whether the last part of host path `path` is a DOS device name: CON, PRN,
// AUX, NUL, COM1 to COM9, LPT1 to LPT9 (also with the superscript digits
// Windows counts as well), CONIN$ or CONOUT$, in any letter case, with any
// extension and blanks before it. Windows opens such a name as the device
// wherever its directory, so a file of that name can be neither read nor
// made, and merely asking for its attributes reaches the device's driver (a
// serial port's line, a printer).
bool namesDosDevice(std::string_view path);

}  // namespace marvane::host::win32
