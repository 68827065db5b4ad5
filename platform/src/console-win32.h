// What the Windows terminal and process files share: the console control
// handler's view of whether the BBS is running; and the two decisions of the
// console input that a test can make without a console.
#pragma once

#include <windows.h>

#include <string>

namespace marvane::host::win32 {

// Installs the console control handler (once, at start-up).
void installControlHandler();

// While the BBS runs, Ctrl-C and Ctrl-Break are its own: Marvane ignores them.
void setChildRunning(bool running);

// Key events as the bytes a terminal in raw mode would send: the editing
// keys by their virtual-key code (wine gives Esc no character), everything
// else by its character, as UTF-8. A character beyond U+FFFF comes as two
// events, one for each half of its surrogate pair.
class KeyTranslator {
public:
    void translate(const KEY_EVENT_RECORD& key, std::string& out);

private:
    char16_t highSurrogate_ = 0;
};

// What the control handler does with a console control event.
enum class ControlAction {
    ignore,          // handled: the run goes on as if nothing came
    breakKey,        // handled: the reader gets Ctrl-C as a key
    restoreAndPass,  // the console modes go back, then the default handling ends the run
    pass,            // the default handling, nothing put back
};

// `keysFromConsole`: the keys come from the console, whose modes Marvane has
// taken over (and not yet given back).
ControlAction controlAction(DWORD event, bool childRunning, bool keysFromConsole);

}  // namespace marvane::host::win32
