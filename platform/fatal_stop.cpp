// STUB: replaced by the file-layer work.
#include "platform/fatal_stop.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/file.h"
#include "platform/terminal.h"

namespace marvane {

std::string_view messageText(Failure) { return "Device I/O error"; }
std::string formatReport(Failure f, const Place&) { return std::string(messageText(f)); }

void endRun(ExitStatus status) {
    file::closeAll();
    terminal::restore();
    std::exit(static_cast<int>(status));
}

void finishFailedRun() {
    file::closeAll();
    terminal::restore();
    std::exit(1);
}

void FatalStop(Failure failure, Place place) {
    std::printf("\n%s\n", formatReport(failure, place).c_str());
    finishFailedRun();
}

}  // namespace marvane
