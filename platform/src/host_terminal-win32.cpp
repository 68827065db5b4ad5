#include "platform/host_terminal.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>

#include "console_api-win32.h"
#include "console_input-win32.h"
#include "console_output-win32.h"
#include "control_handler-win32.h"
#include "host_signals-win32.h"
#include "platform/host_files.h"
#include "text-win32.h"
#include "text/escape_sequences.h"

namespace marvane::host {

using win32::handleOf;

namespace {

// What the program has of its console, one each: the modes found at start,
// the output stream, the keys, and whether the BBS runs. The control handler
// reads them from a thread of its own.
struct Modes {
    DWORD savedInput = 0;   // set before haveInput
    DWORD savedOutput = 0;  // set before haveOutput
    std::atomic<bool> haveInput{false};
    std::atomic<bool> haveOutput{false};
    std::atomic<bool> rawInForce{false};        // cleared for good by restoreTerminal()
    std::atomic<bool> drawnWithEscapes{false};  // colours/region need a reset
    bool tookRaw = false;
    bool tookEscapes = false;
};

Modes modes;
win32::ConsoleOutput output;
win32::ConsoleKeys keys;
std::atomic<bool> childRunning{false};

HANDLE inputHandle() { return GetStdHandle(STD_INPUT_HANDLE); }
HANDLE outputHandle() { return GetStdHandle(STD_OUTPUT_HANDLE); }

bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// Whether two handles name one object (a duplicate, as 2>&1 makes, has a
// value of its own). CompareObjectHandles exists from Windows 10 on; the
// import libraries lack it, so it is looked up.
bool sameObject(HANDLE a, HANDLE b) {
    using Compare = BOOL(WINAPI*)(HANDLE, HANDLE);
    for (const wchar_t* module : {L"kernelbase.dll", L"kernel32.dll"}) {
        const HMODULE loaded = GetModuleHandleW(module);
        if (!loaded) continue;
        if (const FARPROC found = GetProcAddress(loaded, "CompareObjectHandles"))
            return reinterpret_cast<Compare>(reinterpret_cast<void*>(found))(a, b) != FALSE;
    }
    return a == b;
}

// Redirected output: CR LF line ends, the host's text convention.
void writeFileText(HANDLE out, std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 16);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) text += '\r';
        text += bytes[i];
    }
    // Console output does not fail: what cannot be written is dropped, as
    // on POSIX (a reader gone, a full disk under a redirection).
    static_cast<void>(writeNext(win32::fileOf(out), text.data(), text.size()));
}

// A console that is not the one the screen is drawn on (standard error,
// with standard output elsewhere): text where its cursor is, CR LF line
// ends.
void writeAtCursor(HANDLE out, std::string_view bytes) {
    std::u16string units;
    for (const wchar_t unit : win32::wide(bytes)) {
        if (unit == L'\n' && (units.empty() || units.back() != u'\r')) units += u'\r';
        units += static_cast<char16_t>(unit);
    }
    win32::writeUnits(out, units);
}

// ---------------------------------------------------------------- modes

// `last`: from the control handler, as the process ends; nothing is drawn
// after the reset.
void putBackNow(bool last) {
    if (modes.drawnWithEscapes.exchange(false)) output.reset(outputHandle(), last);
    if (modes.rawInForce.exchange(false)) {
        if (modes.haveInput) SetConsoleMode(inputHandle(), modes.savedInput);
        if (modes.haveOutput) SetConsoleMode(outputHandle(), modes.savedOutput);
        output.useVirtualTerminal(false);
    }
}

void takeModes() {
    const HANDLE in = inputHandle();
    const HANDLE out = outputHandle();
    // No line input, no echo, no mouse or window events, no quick edit:
    // keys only. Ctrl-C stays processed: it comes as a control event, which
    // the handler hands to the reader as the break. Unprocessed, it would be
    // a key on Windows, a control event under wine 8, and nothing at all
    // under wine 10, whose console drops the terminal's byte 3 then.
    if (modes.haveInput) {
        SetConsoleMode(in, ENABLE_EXTENDED_FLAGS | ENABLE_PROCESSED_INPUT);
        // Wine's console reads the terminal, in raw mode, from the first
        // look at the input on: keys typed from now on are not echoed by the
        // terminal's own line discipline.
        INPUT_RECORD record;
        DWORD count = 0;
        PeekConsoleInputW(in, &record, 1, &count);
    }
    if (modes.haveOutput) {
        const DWORD vt = modes.savedOutput | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                         DISABLE_NEWLINE_AUTO_RETURN;
        output.useVirtualTerminal(SetConsoleMode(out, vt) != 0);
    }
    modes.rawInForce = modes.haveInput || modes.haveOutput;
}

BOOL WINAPI onControl(DWORD event) {
    switch (win32::controlAction(event, childRunning, modes.haveInput && modes.rawInForce)) {
    case win32::ControlAction::ignore: return TRUE;
    case win32::ControlAction::breakKey: keys.noteBreak(); return TRUE;
    case win32::ControlAction::restoreAndPass:
        // The default handling ends the process once this returns. A
        // write-out in progress, a roster save or a record copy, finishes
        // first (the handler runs on a thread of its own, and Windows gives
        // it some seconds after a close), and none starts after it: neither
        // file is left torn.
        win32::endAfterWriteOut();
        putBackNow(true);
        return FALSE;
    case win32::ControlAction::pass: return FALSE;
    }
    return FALSE;
}

void restoreAtExit() { restoreTerminal(); }

}  // namespace

namespace win32 {

void installControlHandler() { SetConsoleCtrlHandler(onControl, TRUE); }

void setChildRunning(bool running) { childRunning = running; }

}  // namespace win32

FileHandle standardInput() { return win32::fileOf(inputHandle()); }

FileHandle standardOutput() { return win32::fileOf(outputHandle()); }

FileHandle standardError() {
    const HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
    const HANDLE out = outputHandle();
    // A duplicate of standard output's handle is the same stream: it is
    // handed out as standard output's own, so that a comparison of the two
    // finds them one.
    if (errors != out && errors != nullptr && errors != INVALID_HANDLE_VALUE && sameObject(errors, out))
        return win32::fileOf(out);
    return win32::fileOf(errors);
}

TerminalKinds detectTerminal() {
    TerminalKinds kinds;
    kinds.inputIsTerminal = isConsole(inputHandle());
    kinds.outputIsTerminal = isConsole(outputHandle());
    // A console always draws; TERM plays no part.
    kinds.escapes = kinds.outputIsTerminal;
    return kinds;
}

void takeOverTerminal(const TerminalKinds& kinds) {
    modes.haveInput = kinds.inputIsTerminal && GetConsoleMode(inputHandle(), &modes.savedInput);
    modes.haveOutput = kinds.outputIsTerminal && GetConsoleMode(outputHandle(), &modes.savedOutput);
    takeModes();
    modes.drawnWithEscapes = kinds.escapes;
    modes.tookRaw = modes.rawInForce;
    modes.tookEscapes = modes.drawnWithEscapes;
    if (modes.rawInForce || modes.drawnWithEscapes) std::atexit(restoreAtExit);
}

// The console never leaves the run without raw keys: where a mode is
// refused, the console API reads the key events itself.
int rawModeRefusal() { return 0; }

void restoreTerminal() { putBackNow(false); }

void putBackFoundSettings() {
    if (modes.haveInput) SetConsoleMode(inputHandle(), modes.savedInput);
    if (modes.haveOutput) SetConsoleMode(outputHandle(), modes.savedOutput);
}

void resumeTerminal() {
    if (modes.tookRaw) takeModes();
    modes.drawnWithEscapes = modes.tookEscapes;
    if (modes.drawnWithEscapes) output.resume(outputHandle());
}

// The console's output keeps the colours and the region it drew
// (ConsoleOutput::resume).
void noteColours(std::string_view) {}

void noteRegion(int) {}

bool isTerminal(FileHandle stream) { return isConsole(handleOf(stream)); }

TerminalSize terminalSize(FileHandle out) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(handleOf(out), &info)) return {};
    return {info.srWindow.Bottom - info.srWindow.Top + 1, info.srWindow.Right - info.srWindow.Left + 1};
}

bool takeResize() { return false; }

void waitForKey(FileHandle in) {
    Sleep(300);
    discardTypedAhead(in);
    if (!isConsole(handleOf(in))) {
        char key[16];
        std::size_t got = 0;
        // A key, the end of the input or a failed read: each ends the wait.
        static_cast<void>(readNext(in, key, sizeof key, got));
        return;
    }
    for (;;) {
        bool ready = false;
        if (keys.wait(handleOf(in), -1, ready) != 0 || !keys.empty()) break;
    }
    keys.discard();
}

int waitForInput(FileHandle in, int timeoutMs, bool& ready) {
    const HANDLE handle = handleOf(in);
    ready = true;
    if (!isConsole(handle)) return 0;
    return keys.wait(handle, timeoutMs, ready);
}

int readInput(FileHandle in, char* data, std::size_t size, std::size_t& got) {
    got = 0;
    if (!isConsole(handleOf(in))) return readNext(in, data, size, got);
    while (keys.empty()) {
        bool ready = false;
        if (const int error = keys.wait(handleOf(in), -1, ready)) return error;
    }
    got = keys.take(data, size);
    return 0;
}

void discardTypedAhead(FileHandle in) {
    if (!isConsole(handleOf(in))) return;
    FlushConsoleInputBuffer(handleOf(in));
    keys.discard();
}

void writeOutput(FileHandle out, std::string_view bytes) {
    const HANDLE handle = handleOf(out);
    if (!isConsole(handle)) writeFileText(handle, bytes);
    else if (handle == outputHandle()) output.writeText(handle, bytes);
    else writeAtCursor(handle, bytes);
}

void drawScreen(FileHandle out, const screen::Frame& frame) {
    const HANDLE handle = handleOf(out);
    if (handle == outputHandle() && isConsole(handle)) output.draw(handle, frame);
    else writeOutput(out, screen::plainText(frame));
}

}  // namespace marvane::host
