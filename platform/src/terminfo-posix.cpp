#include "terminfo-posix.h"

#include <string>

// Last: term.h defines a macro for every capability's name.
#include <curses.h>
#include <term.h>

namespace marvane::host::posix {

namespace {

// Without its padding ("$<5>", a delay for a slow terminal).
std::string withoutPadding(const char* capability) {
    std::string s;
    for (const char* p = capability; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            while (*p && *p != '>') ++p;
            if (!*p) break;
            continue;
        }
        s += *p;
    }
    return s;
}

}  // namespace

TerminalAbilities terminalAbilities(const char* term) {
    TerminalAbilities abilities;
    int status = 0;
    // Standard output's descriptor is only asked for its size; with a status
    // to fill, setupterm prints nothing.
    if (setupterm(term, 1, &status) != OK) return abilities;
    abilities.known = true;
    char cupName[] = "cup";
    char bceName[] = "bce";
    const char* cup = tigetstr(cupName);
    if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
        abilities.ansiCursor = false;
    } else {
        const std::string form = withoutPadding(cup);
        abilities.ansiCursor = form.size() > 3 && form.compare(0, 2, "\033[") == 0 && form.back() == 'H';
    }
    abilities.backgroundErase = tigetflag(bceName) > 0;
    del_curterm(set_curterm(nullptr));
    return abilities;
}

}  // namespace marvane::host::posix
