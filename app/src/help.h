// The usage text of `marvane --help`. Most of it is the same on every host;
// what it says of the interpreter, its quoting, RA's form, the break keys and
// the manual is the host's own: one file per host (help-posix.cpp,
// help-win32.cpp), chosen by the build, since app/ does not see platform/.
#pragma once

#include <string>
#include <string_view>

namespace marvane {

// The host's parts of the text: whole lines, each ended with '\n', within
// 80 columns, plain ASCII.
struct HostUsage {
    std::string_view command;      // the paragraph on the start command
    std::string_view environment;  // the RA and COMSPEC lines
    std::string_view breakKeys;    // "Ctrl-C", or more (no line end)
    std::string_view manual;       // where the full manual is
};
HostUsage hostUsage();

// The whole text, the host's parts in their places.
std::string usageText();

}  // namespace marvane
