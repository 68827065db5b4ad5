#include "dos/console.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <vector>

#include "dos/keys.h"
#include "platform/host_errors.h"
#include "platform/host_terminal.h"
#include "reply_editor.h"
#include "screen_model.h"
#include "text/escape_sequences.h"

namespace marvane {

namespace {

constexpr std::string_view consoleModule = "CONSOLE";

// How long an Esc waits for the rest of a key's sequence before it counts
// as the Esc key alone.
constexpr int escapeWaitMs = 50;

// The colours as the screen draws them: without colours (NO_COLOR), the
// terminal's own, whatever was asked.
screen::Colours drawnAs(const Colours& c, bool colours) {
    if (!colours) return screen::Colours{7, 0, true};
    return screen::Colours{c.foreground, c.background};
}

}  // namespace

struct Console::State {
    explicit State(const ConsoleIo& io)
        : io(io), screen(io), decoder(io.terminalInput ? KeySource::terminal : KeySource::redirected, io.charset) {}

    [[noreturn]] void stop(Failure failure, int hostError = 0);
    // Reads keys into `keys`: a terminal gives everything it has (waiting
    // for the first when `wait`), redirected input one key when `wait`.
    void readKeys(bool wait);
    void readRedirectedKey(std::vector<Key>& got);
    void readTerminalKeys(bool wait, std::vector<Key>& got);
    // The terminal's new size: the scrolling region again, the reply drawn
    // again from where its text starts.
    void resized(ReplyEditor& reply);

    ConsoleIo io;
    ScreenModel screen;
    Colours colours;
    std::optional<screen::Colours> drawnColours;  // what the terminal has now
    KeyDecoder decoder;
    std::deque<Key> keys;  // typed ahead, not yet acted on
    bool inputEnded = false;
};

Console::Console(ConsoleIo io) : state_(std::make_unique<State>(io)) {}

Console::Console(Console&&) noexcept = default;
Console& Console::operator=(Console&&) noexcept = default;
Console::~Console() = default;

int Console::row() const { return state_->screen.row(); }
int Console::column() const { return state_->screen.column(); }
const Colours& Console::colours() const { return state_->colours; }

void Console::clearScreen() {
    State& s = *state_;
    if (s.io.ansiOutput) {
        // The scrolling region keeps row 25 out of every scroll; setting it
        // homes the cursor, and the erase blanks in the current background.
        s.drawnColours = drawnAs(s.colours, s.io.colours);
        host::noteColours(screen::sgr(*s.drawnColours));
        s.screen.emit(screen::SetColours{*s.drawnColours});
        host::noteRegion(s.screen.regionBottom());
        s.screen.emit(screen::Region{1, s.screen.regionBottom()});
        if (s.io.eraseWithBlanks) {
            // The terminal's erase would leave its own default colours.
            const int rows = std::min(screen::rows, s.screen.terminalRows());
            for (int row = 1; row <= rows; ++row) {
                s.screen.emit(screen::MoveTo{row, 1});
                s.screen.emit(screen::Text{std::string(static_cast<std::size_t>(s.screen.width()), ' ')});
            }
            s.screen.emit(screen::MoveTo{1, 1});
        } else {
            s.screen.emit(screen::Clear{});
        }
    }
    s.screen.place(1, 1, false);
    s.screen.placeTerminalRow(1);
    s.screen.flush();
}

void Console::setColours(int foreground, int background) { setColours(foreground, background, state_->colours.border); }

void Console::setColours(int foreground, int background, int border) {
    State& s = *state_;
    if (foreground < 0 || foreground > 31 || background < 0 || background > 15 || border < 0 || border > 15)
        s.stop(Failure::illegalFunctionCall);
    s.colours = Colours{foreground, background, border};
    if (!s.io.ansiOutput) return;
    const screen::Colours drawn = drawnAs(s.colours, s.io.colours);
    if (drawn == s.drawnColours) return;
    s.drawnColours = drawn;
    host::noteColours(screen::sgr(drawn));
    s.screen.emit(screen::SetColours{drawn});
    s.screen.flush();
}

void Console::write(std::string_view text) {
    ScreenModel& screen = state_->screen;
    if (screen.column() != 1 && text.size() > static_cast<std::size_t>(columns - (screen.column() - 1)))
        screen.lineEnd();
    screen.put(text);
    screen.flush();
}

void Console::writeLine(std::string_view text) {
    ScreenModel& screen = state_->screen;
    if (screen.column() != 1 && text.size() > static_cast<std::size_t>(columns - (screen.column() - 1)))
        screen.lineEnd();
    screen.put(text);
    screen.lineEnd();
    screen.flush();
}

std::string Console::readLine(std::string_view prompt) {
    State& s = *state_;
    s.screen.put(prompt);
    ReplyEditor reply(s.screen);
    for (;;) {
        if (s.keys.empty()) {
            s.screen.flush();
            while (s.keys.empty()) {
                s.readKeys(true);
                if (host::takeResize()) s.resized(reply);
            }
        }
        // Whatever is already there is looked at before any key is acted
        // on, so a Ctrl-C typed ahead breaks at once.
        s.readKeys(false);
        if (std::any_of(s.keys.begin(), s.keys.end(), [](const Key& k) { return k.kind == KeyKind::breakKey; })) {
            if (s.io.terminalInput) host::discardTypedAhead(s.io.in);
            s.keys.clear();
            s.decoder.reset();
            reply.breakAfterText();
            s.screen.flush();
            throw RunBreak();
        }
        while (!s.keys.empty()) {
            const Key key = s.keys.front();
            s.keys.pop_front();
            if (reply.apply(key)) {
                std::string line = reply.finish();
                s.screen.flush();
                return line;
            }
        }
        reply.redraw();
        s.screen.flush();
    }
}

std::string Console::readField(std::string_view prompt) {
    for (;;) {
        FieldResult result = parseField(readLine(prompt));
        if (result.single) return std::move(result.field);
        ScreenModel& screen = state_->screen;
        screen.lineEnd();
        screen.put("Redo from start");
        screen.lineEnd();
    }
}

void Console::State::resized(ReplyEditor& reply) {
    if (!io.ansiOutput) return;
    const int oldWidth = screen.width();
    const host::TerminalSize size = host::terminalSize(io.out);
    screen.resize(size.rows, size.columns);
    // Rows 1-24, or as many as the terminal has; the cursor stays.
    host::noteRegion(screen.regionBottom());
    screen.emit(screen::Region{1, screen.regionBottom(), true});
    reply.redrawAfterResize(oldWidth);
    screen.flush();
}

void Console::State::stop(Failure failure, int hostError) {
    screen.flush();
    FatalStop(failure, FailureSite{consoleModule, 0, hostError});
}

void Console::State::readKeys(bool wait) {
    if (inputEnded) {
        if (wait) stop(Failure::inputPastEndOfFile);
        return;
    }
    std::vector<Key> got;
    if (!io.terminalInput) {
        // One byte at a time: what follows the reply stays in the input for
        // whoever reads it next (the BBS).
        if (!wait) return;
        readRedirectedKey(got);
    } else {
        readTerminalKeys(wait, got);
    }
    keys.insert(keys.end(), got.begin(), got.end());
}

void Console::State::readRedirectedKey(std::vector<Key>& got) {
    do {
        char byte;
        std::size_t n = 0;
        const int error = host::readInput(io.in, &byte, 1, n);
        if (host::errorKind(error) == host::ErrorKind::busy) {
            // A non-blocking input without a byte yet: wait for one. A wait
            // that fails would otherwise be asked again and again.
            bool ready = false;
            if (const int waitError = host::waitForInput(io.in, -1, ready)) stop(Failure::deviceIOError, waitError);
            continue;
        }
        if (error) stop(Failure::deviceIOError, error);
        if (n == 0) stop(Failure::inputPastEndOfFile);
        decoder.feed(std::string_view(&byte, 1), got);
    } while (decoder.waiting());
}

void Console::State::readTerminalKeys(bool wait, std::vector<Key>& got) {
    bool block = wait;
    for (;;) {
        const int timeout = block ? -1 : decoder.escapeWaiting() ? escapeWaitMs : 0;
        bool ready = false;
        if (const int error = host::waitForInput(io.in, timeout, ready)) stop(Failure::deviceIOError, error);
        if (!ready) {
            // A character whose bytes came in two reads stays waiting for
            // its rest.
            if (decoder.escapeWaiting()) decoder.flush(got);
            break;
        }
        char buffer[256];
        std::size_t n = 0;
        const int error = host::readInput(io.in, buffer, sizeof buffer, n);
        if (host::errorKind(error) == host::ErrorKind::busy) continue;
        if (error) stop(Failure::deviceIOError, error);
        if (n == 0) {
            // The keys that came before the end still count.
            inputEnded = true;
            decoder.flush(got);
            break;
        }
        decoder.feed(std::string_view(buffer, n), got);
        block = false;
    }
    if (wait && got.empty() && inputEnded) stop(Failure::inputPastEndOfFile);
}

}  // namespace marvane
