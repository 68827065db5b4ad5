#include "platform/host_terminal.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>

#include "console-win32.h"
#include "console_stream-win32.h"
#include "platform/host_files.h"
#include "text-win32.h"

namespace marvane::host {

using win32::handleOf;

namespace {

// The console modes found at start, put back on every way out.
DWORD savedInputMode = 0;
DWORD savedOutputMode = 0;
std::atomic<bool> haveInputMode{false};
std::atomic<bool> haveOutputMode{false};
std::atomic<bool> rawInForce{false};        // cleared for good by restoreTerminal()
std::atomic<bool> drawnWithEscapes{false};  // colours/region need a reset
std::atomic<bool> virtualTerminal{false};   // the console takes the escape sequences
bool tookRaw = false;
bool tookEscapes = false;

// Ctrl-C arrives as a control event on a thread of its own (wine on a
// terminal) or, with processed input off, as a key: either way the reader
// gets byte 3.
std::atomic<bool> breakPending{false};
std::atomic<bool> childRunning{false};
HANDLE breakEvent = nullptr;

constexpr DWORD pollMs = 10;

std::string keysWaiting;  // console keys already turned into bytes
win32::KeyTranslator keyTranslator;

win32::SafeWriter safeWriter;
std::string colourSequence;

constexpr char resetSequence[] = "\0337\033[r\0338\033[0m";
constexpr char regionSequence[] = "\0337\033[1;24r\0338";

HANDLE inputHandle() { return GetStdHandle(STD_INPUT_HANDLE); }
HANDLE outputHandle() { return GetStdHandle(STD_OUTPUT_HANDLE); }

bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// ---------------------------------------------------------------- output

void writeUnits(HANDLE out, std::u16string_view units) {
    while (!units.empty()) {
        DWORD done = 0;
        if (!WriteConsoleW(out, units.data(), static_cast<DWORD>(units.size()), &done, nullptr) || done == 0)
            return;
        units.remove_prefix(done);
    }
}

// The console API in place of the escape sequences: a console that refuses
// virtual-terminal mode.
class ApiConsole final : public win32::StreamEvents {
public:
    explicit ApiConsole(HANDLE out) : out_(out) {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (GetConsoleScreenBufferInfo(out, &info)) {
            top_ = info.srWindow.Top;
            left_ = info.srWindow.Left;
            attribute_ = info.wAttributes;
        }
    }
    void text(std::u16string_view units, int row, int column, const win32::Cursor&) override {
        moveTo(row, column);
        writeUnits(out_, units);
    }
    void sequence(std::string_view raw, const win32::Cursor& after) override {
        switch (win32::csiFinal(raw)) {
        case 'm':
            attribute_ = win32::attributeForSgr(win32::csiParameters(raw), attribute_);
            SetConsoleTextAttribute(out_, attribute_);
            break;
        case 'J': fill(1, 1, win32::StreamParser::columns * win32::StreamParser::rows); break;
        case 'K': fill(after.row, after.column, win32::StreamParser::columns - after.column + 1); break;
        default: break;
        }
        moveTo(after.row, std::min(after.column, win32::StreamParser::columns));
    }
    void scrolled(const win32::Cursor& after) override {
        SMALL_RECT area{left_, static_cast<SHORT>(top_ + after.top), static_cast<SHORT>(left_ + 79),
                        static_cast<SHORT>(top_ + after.bottom - 1)};
        CHAR_INFO blank{};
        blank.Char.UnicodeChar = L' ';
        blank.Attributes = attribute_;
        const COORD to{left_, static_cast<SHORT>(top_ + after.top - 1)};
        SMALL_RECT region{left_, static_cast<SHORT>(top_ + after.top - 1), static_cast<SHORT>(left_ + 79),
                          static_cast<SHORT>(top_ + after.bottom - 1)};
        ScrollConsoleScreenBufferW(out_, &area, &region, to, &blank);
    }
    void bell() override { writeUnits(out_, u"\a"); }

private:
    void moveTo(int row, int column) {
        SetConsoleCursorPosition(out_, COORD{static_cast<SHORT>(left_ + column - 1),
                                             static_cast<SHORT>(top_ + row - 1)});
    }
    void fill(int row, int column, int count) {
        const COORD at{static_cast<SHORT>(left_ + column - 1), static_cast<SHORT>(top_ + row - 1)};
        DWORD done = 0;
        FillConsoleOutputCharacterW(out_, L' ', static_cast<DWORD>(count), at, &done);
        FillConsoleOutputAttribute(out_, attribute_, static_cast<DWORD>(count), at, &done);
    }

    HANDLE out_;
    SHORT top_ = 0;
    SHORT left_ = 0;
    WORD attribute_ = 0x07;
};

win32::StreamParser apiParser;

void writeConsole(HANDLE out, std::string_view bytes) {
    if (virtualTerminal) {
        for (const std::u16string& write : safeWriter.writes(bytes)) writeUnits(out, write);
    } else {
        ApiConsole api(out);
        apiParser.feed(bytes, api);
    }
}

// Redirected output: CR LF line ends, the host's text convention.
void writeFileText(HANDLE out, std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 16);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) text += '\r';
        text += bytes[i];
    }
    writeNext(win32::fileOf(out), text.data(), text.size());
}

// ---------------------------------------------------------------- modes

void putBackNow() {
    if (drawnWithEscapes.exchange(false)) writeConsole(outputHandle(), resetSequence);
    if (rawInForce.exchange(false)) {
        if (haveInputMode) SetConsoleMode(inputHandle(), savedInputMode);
        if (haveOutputMode) SetConsoleMode(outputHandle(), savedOutputMode);
        virtualTerminal = false;
    }
}

void takeModes() {
    const HANDLE in = inputHandle();
    const HANDLE out = outputHandle();
    // No line input, no echo, no Ctrl-C processing, no mouse or window
    // events, no quick edit: keys only.
    if (haveInputMode) {
        SetConsoleMode(in, ENABLE_EXTENDED_FLAGS);
        // Wine's console reads the terminal, in raw mode, from the first
        // look at the input on: keys typed from now on are not echoed by the
        // terminal's own line discipline.
        INPUT_RECORD record;
        DWORD count = 0;
        PeekConsoleInputW(in, &record, 1, &count);
    }
    if (haveOutputMode) {
        const DWORD vt = savedOutputMode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                         DISABLE_NEWLINE_AUTO_RETURN;
        virtualTerminal = SetConsoleMode(out, vt) != 0;
    }
    rawInForce = haveInputMode || haveOutputMode;
}

BOOL WINAPI onControl(DWORD event) {
    switch (win32::controlAction(event, childRunning, haveInputMode && rawInForce)) {
    case win32::ControlAction::ignore: return TRUE;
    case win32::ControlAction::breakKey:
        breakPending = true;
        if (breakEvent) SetEvent(breakEvent);
        return TRUE;
    case win32::ControlAction::restoreAndPass: putBackNow(); return FALSE;
    case win32::ControlAction::pass: return FALSE;
    }
    return FALSE;
}

void restoreAtExit() { restoreTerminal(); }

// ---------------------------------------------------------------- input

void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xc0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xe0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
}

// Takes the console's waiting events without blocking.
int collectKeys(HANDLE in) {
    for (;;) {
        // Peeked rather than counted: wine's console only reads the terminal
        // when a program looks at the input itself.
        INPUT_RECORD peeked;
        DWORD count = 0;
        if (!PeekConsoleInputW(in, &peeked, 1, &count)) return win32::lastError();
        if (count == 0) break;
        INPUT_RECORD records[64];
        DWORD got = 0;
        if (!ReadConsoleInputW(in, records, 64, &got)) return win32::lastError();
        for (DWORD i = 0; i < got; ++i)
            if (records[i].EventType == KEY_EVENT) keyTranslator.translate(records[i].Event.KeyEvent, keysWaiting);
    }
    if (breakPending.exchange(false)) keysWaiting += '\x03';
    return 0;
}

}  // namespace

namespace win32 {

void KeyTranslator::translate(const KEY_EVENT_RECORD& key, std::string& out) {
    if (!key.bKeyDown) return;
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
        if (unit >= 0xd800 && unit < 0xdc00) {
            highSurrogate_ = unit;
            continue;
        }
        if (unit >= 0xdc00 && unit < 0xe000) {
            if (highSurrogate_)
                appendUtf8(out, 0x10000 + ((static_cast<char32_t>(highSurrogate_) - 0xd800) << 10) + (unit - 0xdc00));
            highSurrogate_ = 0;
            continue;
        }
        highSurrogate_ = 0;
        appendUtf8(out, unit);
    }
}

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

void installControlHandler() {
    if (!breakEvent) breakEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    SetConsoleCtrlHandler(onControl, TRUE);
}

void setChildRunning(bool running) { childRunning = running; }

}  // namespace win32

FileHandle standardInput() { return win32::fileOf(inputHandle()); }

FileHandle standardOutput() { return win32::fileOf(outputHandle()); }

FileHandle standardError() { return win32::fileOf(GetStdHandle(STD_ERROR_HANDLE)); }

TerminalKinds detectTerminal() {
    TerminalKinds kinds;
    kinds.inputIsTerminal = isConsole(inputHandle());
    kinds.outputIsTerminal = isConsole(outputHandle());
    // A console always draws; TERM plays no part.
    kinds.escapes = kinds.outputIsTerminal;
    // Console text is UTF-16, made from UTF-8; redirected streams are UTF-8.
    kinds.utf8 = true;
    return kinds;
}

void takeOverTerminal(const TerminalKinds& kinds) {
    haveInputMode = kinds.inputIsTerminal && GetConsoleMode(inputHandle(), &savedInputMode);
    haveOutputMode = kinds.outputIsTerminal && GetConsoleMode(outputHandle(), &savedOutputMode);
    takeModes();
    drawnWithEscapes = kinds.escapes;
    tookRaw = rawInForce;
    tookEscapes = drawnWithEscapes;
    if (rawInForce || drawnWithEscapes) std::atexit(restoreAtExit);
}

void restoreTerminal() { putBackNow(); }

void resumeTerminal() {
    if (tookRaw) takeModes();
    drawnWithEscapes = tookEscapes;
    if (drawnWithEscapes) {
        writeConsole(outputHandle(), regionSequence);
        writeConsole(outputHandle(), colourSequence);
    }
}

void noteColours(std::string_view sgr) { colourSequence = std::string(sgr); }

bool isTerminal(FileHandle stream) { return isConsole(handleOf(stream)); }

void waitForKey(FileHandle in) {
    Sleep(300);
    discardTypedAhead(in);
    if (!isConsole(handleOf(in))) {
        char key[16];
        std::size_t got = 0;
        readNext(in, key, sizeof key, got);
        return;
    }
    while (keysWaiting.empty()) {
        bool ready = false;
        if (waitForInput(in, -1, ready) != 0) return;
    }
    keysWaiting.clear();
}

int waitForInput(FileHandle in, int timeoutMs, bool& ready) {
    const HANDLE handle = handleOf(in);
    ready = true;
    if (!isConsole(handle)) return 0;
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        if (const int error = collectKeys(handle)) return error;
        if (!keysWaiting.empty()) return 0;
        DWORD wait = INFINITE;
        if (timeoutMs >= 0) {
            const ULONGLONG now = GetTickCount64();
            if (now >= deadline) {
                ready = false;
                return 0;
            }
            wait = static_cast<DWORD>(deadline - now);
        }
        // Wine does not signal the console's input handle reliably when keys
        // arrive, so the events are looked at every few milliseconds; a
        // Ctrl-C wakes the wait at once.
        const DWORD slice = std::min<DWORD>(wait, pollMs);
        if (breakEvent)
            WaitForSingleObject(breakEvent, slice);
        else
            Sleep(slice);
    }
}

int readInput(FileHandle in, char* data, std::size_t size, std::size_t& got) {
    got = 0;
    if (!isConsole(handleOf(in))) return readNext(in, data, size, got);
    while (keysWaiting.empty()) {
        bool ready = false;
        if (const int error = waitForInput(in, -1, ready)) return error;
    }
    got = std::min(size, keysWaiting.size());
    keysWaiting.copy(data, got);
    keysWaiting.erase(0, got);
    return 0;
}

void discardTypedAhead(FileHandle in) {
    if (!isConsole(handleOf(in))) return;
    FlushConsoleInputBuffer(handleOf(in));
    keysWaiting.clear();
    breakPending = false;
}

void writeOutput(FileHandle out, std::string_view bytes) {
    const HANDLE handle = handleOf(out);
    if (isConsole(handle))
        writeConsole(handle, bytes);
    else
        writeFileText(handle, bytes);
}

}  // namespace marvane::host
