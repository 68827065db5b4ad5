// A terminal draws the screen's events from their escape sequences, the
// whole frame in one write.
#include "platform/host_terminal.h"
#include "text/escape_sequences.h"

namespace marvane::host {

void drawScreen(FileHandle out, const screen::Frame& frame) { writeOutput(out, screen::escapeSequences(frame)); }

}  // namespace marvane::host
