// The usage text of `marvane --help`, which speaks of the host's own
// interpreter, quoting and manual: one file per host (help-posix.cpp,
// help-win32.cpp), chosen by the build, since app/ does not see platform/.
#pragma once

#include <string_view>

namespace marvane {

// Lines within 80 columns, plain ASCII, each ended with '\n'.
std::string_view usageText();

}  // namespace marvane
