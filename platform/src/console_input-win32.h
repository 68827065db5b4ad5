// The console's keys on Windows: console input events turned into the bytes
// a terminal in raw mode sends, the wait for them, and what a console
// control event means for the run.
//
// The bytes are UTF-8, the editing keys their VT sequences, so that the
// console's key decoder reads the same bytes on every host. A Ctrl-C or
// Ctrl-Break comes as a control event (the input mode keeps Ctrl-C
// processed) and reaches the reader as byte 3 after the keys already
// waiting.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <string>

namespace marvane::host::win32 {

// Key events as the bytes a terminal in raw mode would send: the editing
// keys by their virtual-key code (wine gives Esc no character), everything
// else by its character. A character beyond U+FFFF comes as two events, one
// for each half of its surrogate pair. A character typed with Alt and the
// numeric keypad comes with the Alt key's release.
class KeyTranslator {
public:
    void translate(const KEY_EVENT_RECORD& key, std::string& out);

private:
    void character(char16_t unit, std::string& out);

    char16_t highSurrogate_ = 0;
};

// The keys taken from the console and not yet read.
class ConsoleKeys {
public:
    ConsoleKeys();
    ~ConsoleKeys();
    ConsoleKeys(const ConsoleKeys&) = delete;
    ConsoleKeys& operator=(const ConsoleKeys&) = delete;

    // Waits until keys are waiting, at most `timeoutMs` (-1: no limit);
    // `ready` false when the time ran out. The console input handle and the
    // break are waited on together, in slices of at most `sliceMs`, and the
    // input is peeked after each: wine's console reads the terminal only
    // when a program looks at the input, and may not signal the handle.
    // 0, or the host's code for a console that refused.
    int wait(HANDLE in, int timeoutMs, bool& ready);

    // Takes up to `size` waiting bytes.
    std::size_t take(char* data, std::size_t size);
    bool empty() const { return waiting_.empty(); }

    // Forgets the keys waiting and a break not yet read.
    void discard();

    // A Ctrl-C or Ctrl-Break from the control handler's thread: the reader
    // gets byte 3, and a wait in progress ends at once.
    void noteBreak();

    static constexpr DWORD sliceMs = 100;

private:
    // Takes the console's waiting events without blocking; `any` says
    // whether there were events at all.
    int collect(HANDLE in, bool& any);

    std::string waiting_;
    KeyTranslator translator_;
    std::atomic<bool> breakPending_{false};
    HANDLE breakEvent_ = nullptr;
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
