// STUB: replaced by the console work.
#include "platform/terminal.h"

#include <unistd.h>

namespace marvane::terminal {
Kinds detect() { return {}; }
void takeOver(const Kinds&) {}
void restore() {}
bool bothAreConsole() { return isatty(0) && isatty(1); }
void waitForKey() {}
}  // namespace marvane::terminal
