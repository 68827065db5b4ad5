// What the terminal that TERM names can do, from its terminfo entry.
#pragma once

namespace marvane::host::posix {

struct TerminalAbilities {
    // The entry was found; without it, the terminal is taken to be ANSI.
    bool known = false;
    // Cursor addressing of the ESC [ row ; column H form (the program's
    // own), not missing and not another form (a VT52's ESC Y).
    bool ansiCursor = true;
    // Erases fill with the current background colour ("bce").
    bool backgroundErase = true;
};

// `term` is TERM's value (not empty, not "dumb").
TerminalAbilities terminalAbilities(const char* term);

}  // namespace marvane::host::posix
