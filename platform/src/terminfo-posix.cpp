#include "terminfo-posix.h"

#ifdef MARVANE_TINFO_SONAME
#include <dlfcn.h>
#endif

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

// The library's calls the program makes. With a soname to load it by, it is
// loaded only when a terminal is drawn to, so that a run with its output
// redirected never maps it: the calls are looked up in it then, and a
// library that cannot be loaded is a terminal without an entry. Else the
// program is linked with it.
struct Terminfo {
    decltype(&::setupterm) setupterm = nullptr;
    decltype(&::tigetstr) tigetstr = nullptr;
    decltype(&::tigetflag) tigetflag = nullptr;
    decltype(&::set_curterm) set_curterm = nullptr;
    decltype(&::del_curterm) del_curterm = nullptr;
};

bool loadTerminfo(Terminfo& calls) {
#ifdef MARVANE_TINFO_SONAME
    // Kept loaded: what it set up stays valid for the run.
    void* library = dlopen(MARVANE_TINFO_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    calls.setupterm = reinterpret_cast<decltype(calls.setupterm)>(dlsym(library, "setupterm"));
    calls.tigetstr = reinterpret_cast<decltype(calls.tigetstr)>(dlsym(library, "tigetstr"));
    calls.tigetflag = reinterpret_cast<decltype(calls.tigetflag)>(dlsym(library, "tigetflag"));
    calls.set_curterm = reinterpret_cast<decltype(calls.set_curterm)>(dlsym(library, "set_curterm"));
    calls.del_curterm = reinterpret_cast<decltype(calls.del_curterm)>(dlsym(library, "del_curterm"));
    return calls.setupterm && calls.tigetstr && calls.tigetflag && calls.set_curterm && calls.del_curterm;
#else
    calls = {::setupterm, ::tigetstr, ::tigetflag, ::set_curterm, ::del_curterm};
    return true;
#endif
}

}  // namespace

TerminalAbilities terminalAbilities(const char* term) {
    TerminalAbilities abilities;
    Terminfo calls;
    if (!loadTerminfo(calls)) return abilities;
    int status = 0;
    // Standard output's descriptor is only asked for its size; with a status
    // to fill, setupterm prints nothing.
    if (calls.setupterm(term, 1, &status) != OK) return abilities;
    abilities.known = true;
    char cupName[] = "cup";
    char bceName[] = "bce";
    const char* cup = calls.tigetstr(cupName);
    if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
        abilities.ansiCursor = false;
    } else {
        const std::string form = withoutPadding(cup);
        abilities.ansiCursor = form.size() > 3 && form.compare(0, 2, "\033[") == 0 && form.back() == 'H';
    }
    abilities.backgroundErase = calls.tigetflag(bceName) > 0;
    calls.del_curterm(calls.set_curterm(nullptr));
    return abilities;
}

}  // namespace marvane::host::posix
