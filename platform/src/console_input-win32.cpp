#include "console_input-win32.h"

#include <algorithm>

#include "text-win32.h"

namespace marvane::host::win32 {

// ---------------------------------------------------------------- keys

void KeyTranslator::translate(const KEY_EVENT_RECORD& key, std::string& out) {
    if (!key.bKeyDown) {
        // Alt held, digits typed on the numeric keypad (Alt+129 for the
        // DOS ü): the character comes once, with the Alt key's release.
        if (key.wVirtualKeyCode == VK_MENU && key.uChar.UnicodeChar != 0)
            character(static_cast<char16_t>(key.uChar.UnicodeChar), out);
        return;
    }
    const char* sequence = nullptr;
    switch (key.wVirtualKeyCode) {
    case VK_RETURN: sequence = "\r"; break;
    case VK_BACK: sequence = "\x7f"; break;
    case VK_DELETE: sequence = "\033[3~"; break;
    case VK_LEFT: sequence = "\033[D"; break;
    case VK_RIGHT: sequence = "\033[C"; break;
    case VK_UP: sequence = "\033[A"; break;
    case VK_DOWN: sequence = "\033[B"; break;
    case VK_HOME: sequence = "\033[H"; break;
    case VK_END: sequence = "\033[F"; break;
    case VK_ESCAPE: sequence = "\033"; break;
    case VK_INSERT: sequence = "\033[2~"; break;
    case VK_PRIOR: sequence = "\033[5~"; break;
    case VK_NEXT: sequence = "\033[6~"; break;
    default: break;
    }
    // Ctrl+H comes as 'H' with character 8: a backspace, as on a terminal.
    if (key.wVirtualKeyCode == 'H' && key.uChar.UnicodeChar == 8) sequence = "\b";
    const int repeat = key.wRepeatCount > 0 ? key.wRepeatCount : 1;
    for (int i = 0; i < repeat; ++i) {
        if (sequence) {
            highSurrogate_ = 0;  // a first half is only good for the unit right after it
            out += sequence;
            continue;
        }
        const auto unit = static_cast<char16_t>(key.uChar.UnicodeChar);
        if (unit == 0) return;  // a shift key, a function key
        character(unit, out);
    }
}

void KeyTranslator::character(char16_t unit, std::string& out) {
    if (unit >= 0xd800 && unit < 0xdc00) {
        highSurrogate_ = unit;
        return;
    }
    if (unit >= 0xdc00 && unit < 0xe000) {
        if (highSurrogate_) {
            const wchar_t pair[2] = {static_cast<wchar_t>(highSurrogate_), static_cast<wchar_t>(unit)};
            out += narrow(std::wstring_view(pair, 2));
        }
        highSurrogate_ = 0;
        return;
    }
    highSurrogate_ = 0;
    const wchar_t single = static_cast<wchar_t>(unit);
    out += narrow(std::wstring_view(&single, 1));
}

// ---------------------------------------------------------------- waiting keys

ConsoleKeys::ConsoleKeys() : breakEvent_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

ConsoleKeys::~ConsoleKeys() {
    if (breakEvent_) CloseHandle(breakEvent_);
}

int ConsoleKeys::collect(HANDLE in, bool& any) {
    any = false;
    for (;;) {
        // Peeked rather than counted: wine's console only reads the terminal
        // when a program looks at the input itself.
        INPUT_RECORD peeked;
        DWORD count = 0;
        if (!PeekConsoleInputW(in, &peeked, 1, &count)) return lastError();
        if (count == 0) break;
        any = true;
        // Every event is taken, key-ups and focus events too, so that the
        // handle is signalled again only by new input.
        INPUT_RECORD records[64];
        DWORD got = 0;
        if (!ReadConsoleInputW(in, records, 64, &got)) return lastError();
        for (DWORD i = 0; i < got; ++i)
            if (records[i].EventType == KEY_EVENT) translator_.translate(records[i].Event.KeyEvent, waiting_);
    }
    if (breakPending_.exchange(false)) waiting_ += '\x03';
    return 0;
}

int ConsoleKeys::wait(HANDLE in, int timeoutMs, bool& ready) {
    ready = true;
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs < 0 ? 0 : timeoutMs);
    // The handle is waited on until it says there is input when a look finds
    // none, or cannot be waited on: such a console is looked at once per
    // slice instead.
    bool waitOnInput = true;
    bool wokenByInput = false;
    for (;;) {
        bool any = false;
        if (const int error = collect(in, any)) return error;
        if (!waiting_.empty()) return 0;
        if (wokenByInput && !any) waitOnInput = false;
        DWORD slice = sliceMs;
        if (timeoutMs >= 0) {
            const ULONGLONG now = GetTickCount64();
            if (now >= deadline) {
                ready = false;
                return 0;
            }
            slice = static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, sliceMs));
        }
        HANDLE objects[2];
        DWORD count = 0;
        if (breakEvent_) objects[count++] = breakEvent_;
        if (waitOnInput) objects[count++] = in;
        DWORD woke = WAIT_TIMEOUT;
        if (count == 0) Sleep(slice);
        else woke = WaitForMultipleObjects(count, objects, FALSE, slice);
        if (woke == WAIT_FAILED) {
            // A console handle that cannot be waited on is still looked at
            // once per slice; a console that is gone fails the look.
            if (!waitOnInput) return lastError();
            waitOnInput = false;
            continue;
        }
        wokenByInput = waitOnInput && woke == WAIT_OBJECT_0 + count - 1;
    }
}

std::size_t ConsoleKeys::take(char* data, std::size_t size) {
    const std::size_t got = std::min(size, waiting_.size());
    waiting_.copy(data, got);
    waiting_.erase(0, got);
    return got;
}

void ConsoleKeys::discard() {
    waiting_.clear();
    breakPending_ = false;
}

void ConsoleKeys::noteBreak() {
    breakPending_ = true;
    if (breakEvent_) SetEvent(breakEvent_);
}

// ---------------------------------------------------------------- control events

ControlAction controlAction(DWORD event, bool childRunning, bool keysFromConsole) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        if (childRunning) return ControlAction::ignore;
        if (keysFromConsole) return ControlAction::breakKey;
        // Keys from a file: Ctrl-C ends the run, as the default does.
        return ControlAction::restoreAndPass;
    default:
        // The console window closed, a log-off, a shutdown: the process ends
        // after this, so the modes go back now; while the BBS runs the
        // console is its, and it puts back what it changed.
        return childRunning ? ControlAction::pass : ControlAction::restoreAndPass;
    }
}

}  // namespace marvane::host::win32
