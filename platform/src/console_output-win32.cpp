/*
 * Public calls take the lock and turn their input into frames, which the private render sends to
 * the writer for the current mode. Colours and region are remembered apart from the drawing, so a
 * screen that was reset can be set up again. Once the last reset has set the ended flag, later
 * calls draw nothing.
 */
#include "console_output-win32.h"

#include <algorithm>
#include <string>
#include <variant>

#include "console_api-win32.h"

namespace marvane::host::win32 {

namespace {

// Holds the lock for one call.
class Locked {
public:
    // An SRW lock is not recursive: a method holding it may call render and cursor, but not
    // another public method.
    explicit Locked(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
    ~Locked() { ReleaseSRWLockExclusive(&lock_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    SRWLOCK& lock_;
};

}  // namespace

void ConsoleOutput::useVirtualTerminal(bool on) {
    Locked locked(lock_);
    virtualTerminal_ = on;
}

void ConsoleOutput::draw(HANDLE out, const screen::Frame& frame) {
    Locked locked(lock_);
    for (const screen::Event& event : frame.events()) {
        if (const auto* set = std::get_if<screen::SetColours>(&event)) colours_ = set->colours;
        if (const auto* region = std::get_if<screen::Region>(&event))
            if (region->bottom != 0) regionBottom_ = region->bottom;
    }
    if (!ended_) render(out, frame);
}

void ConsoleOutput::writeText(HANDLE out, std::string_view bytes) {
    Locked locked(lock_);
    if (ended_) return;
    screen::Frame frame;
    for (std::size_t i = 0; i < bytes.size();) {
        const char c = bytes[i];
        if (c == '\n') {
            frame.add(screen::LineEnd{});
        } else if (c == '\a') {
            frame.add(screen::Bell{});
        } else if (c == '\r') {
            // CR LF is the line end; a CR alone goes to the start of the
            // row the text so far ends on.
            if (i + 1 >= bytes.size() || bytes[i + 1] != '\n') {
                // The cursor model knows only rendered frames, so the text so far goes out before
                // its row is asked for.
                render(out, frame);
                frame.clear();
                frame.add(screen::MoveTo{cursor().row, 1});
            }
        } else {
            // With "ab\ncd" at 0, end is 2; without a control byte, npos becomes the size.
            const std::size_t end = std::min(bytes.find_first_of("\n\a\r", i), bytes.size());
            frame.text(bytes.substr(i, end - i));
            i = end;
            continue;
        }
        ++i;
    }
    render(out, frame);
}

void ConsoleOutput::reset(HANDLE out, bool last) {
    Locked locked(lock_);
    // Goes past draw, so the remembered colours and region survive for resume.
    if (!ended_) render(out, screen::resetFrame());
    // Set after the render, or this reset would be dropped too.
    if (last) ended_ = true;
}

void ConsoleOutput::resume(HANDLE out) {
    Locked locked(lock_);
    if (ended_) return;
    screen::Frame frame = screen::regionFrame(regionBottom_);
    if (colours_) frame.add(screen::SetColours{*colours_});
    render(out, frame);
}

void ConsoleOutput::render(HANDLE out, const screen::Frame& frame) {
    if (frame.empty()) return;
    if (virtualTerminal_) {
        for (const std::u16string& write : vtWriter_.writes(frame)) writeUnits(out, write);
    } else {
        HandleBuffer buffer(out);
        ApiConsole api(buffer);
        apiCursor_.follow(frame, api);
    }
}

const Cursor& ConsoleOutput::cursor() const { return virtualTerminal_ ? vtWriter_.cursor() : apiCursor_.cursor(); }

}  // namespace marvane::host::win32
