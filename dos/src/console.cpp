#include "dos/console.h"

#include <algorithm>
#include <vector>

#include "dos/cp437.h"
#include "platform/host_errors.h"
#include "platform/host_terminal.h"

namespace marvane {

namespace {

constexpr std::string_view consoleModule = "CONSOLE";

// How long an Esc waits for the rest of a key's sequence before it counts
// as the Esc key alone.
constexpr int escapeWaitMs = 50;

// DOS palette order (blue, green, cyan, red...) against ANSI's (red, green,
// yellow, blue...).
constexpr int ansiBase[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string sgrFor(const Colours& c, bool colours) {
    if (!colours) return "\033[0m";
    const int fg = c.foreground & 15;
    std::string s = "\033[0;";
    if (c.foreground >= 16) s += "5;";
    s += std::to_string((fg >= 8 ? 90 : 30) + ansiBase[fg & 7]);
    s += ';';
    s += std::to_string(40 + ansiBase[c.background & 7]);
    s += 'm';
    return s;
}

std::string cursorTo(int row, int column) {
    return "\033[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
}

}  // namespace

// The reply being edited: its text, the cursor in it, and what of it is on
// the screen. The reply starts where the prompt ended; when the text area
// scrolls under it, its first row moves up with it.
class ReplyEditor {
public:
    explicit ReplyEditor(Console& c)
        : c_(c), startRow_(c.row_), startColumn_(c.column_), scrollsAtStart_(c.scrolls_),
          wrappedAtStart_(c.wrapped_) {}

    // Acts on one key; true for Enter.
    bool apply(const Key& key) {
        switch (key.kind) {
            case KeyKind::character:
                if (text_.size() >= static_cast<std::size_t>(Console::maxLineLength)) {
                    beep_ = true;
                } else {
                    text_.insert(text_.begin() + static_cast<std::ptrdiff_t>(cursor_),
                                 static_cast<char>(key.byte));
                    ++cursor_;
                }
                break;
            case KeyKind::backspace:
                if (cursor_ > 0) text_.erase(--cursor_, 1);
                break;
            case KeyKind::deleteKey:
                if (cursor_ < text_.size()) text_.erase(cursor_, 1);
                break;
            case KeyKind::left:
                if (cursor_ > 0) --cursor_;
                break;
            case KeyKind::right:
                if (cursor_ < text_.size()) ++cursor_;
                break;
            case KeyKind::home: cursor_ = 0; break;
            case KeyKind::end: cursor_ = text_.size(); break;
            case KeyKind::escape:
                text_.clear();
                cursor_ = 0;
                break;
            case KeyKind::refused: beep_ = true; break;
            case KeyKind::enter: return true;
            case KeyKind::breakKey: break;  // acted on before any key
        }
        return false;
    }

    // Appends the update of the screen to the console's output.
    void redraw() {
        if (beep_) c_.out_ += '\a';
        beep_ = false;
        if (c_.io_.ansiOutput)
            redrawAnsi();
        else
            redrawPlain();
    }

    // Enter: the cursor goes to column 1 of the row below the reply.
    std::string finish() {
        cursor_ = text_.size();
        redraw();
        place(text_.size());
        if (c_.io_.ansiOutput) {
            c_.wrapped_ = text_.empty() ? wrappedAtStart_ : c_.column_ == 1;
            c_.lineEnd();
        } else {
            // The echo holds no wrap of its own, so the reply always needs
            // its line end, except an empty one after a full row.
            const bool absorbed = text_.empty() ? wrappedAtStart_ : c_.column_ == 1;
            if (!(text_.empty() && wrappedAtStart_)) c_.out_ += '\n';
            if (!absorbed) c_.nextRow();
            c_.column_ = 1;
            c_.wrapped_ = false;
        }
        return std::move(text_);
    }

    // A break: the text stays as typed, "*Break*" follows its end.
    void breakAfterText() {
        cursor_ = text_.size();
        redraw();
        place(text_.size());
        c_.put("*Break*");
    }

private:
    int startRow() const { return startRow_ - static_cast<int>(c_.scrolls_ - scrollsAtStart_); }

    // Sets the console's cursor to character `index` of the reply (no output).
    void place(std::size_t index) {
        const int linear = startColumn_ - 1 + static_cast<int>(index);
        int row = startRow() + linear / Console::columns;
        if (row > Console::textRows) {  // only without escapes: nothing to draw
            c_.scrolls_ += row - Console::textRows;
            row = Console::textRows;
        }
        c_.row_ = row;
        c_.column_ = linear % Console::columns + 1;
        c_.wrapped_ = false;
    }

    void moveTo(std::size_t index) {
        const int oldRow = c_.row_, oldColumn = c_.column_;
        place(index);
        if (c_.row_ != oldRow || c_.column_ != oldColumn) c_.out_ += cursorTo(c_.row_, c_.column_);
    }

    std::size_t commonPrefix() const {
        const std::size_t n = std::min(shown_.size(), text_.size());
        std::size_t p = 0;
        while (p < n && shown_[p] == text_[p]) ++p;
        return p;
    }

    // Rewrites from the first changed character on, blanks what the old text
    // had beyond the new end, and puts the cursor in place. Every cell drawn
    // here was drawn before or follows the old end, so only growth scrolls.
    void redrawAnsi() {
        const std::size_t p = commonPrefix();
        if (p < shown_.size() || p < text_.size()) {
            moveTo(p);
            c_.put(std::string_view(text_).substr(p));
            if (shown_.size() > text_.size()) c_.put(std::string(shown_.size() - text_.size(), ' '));
        }
        moveTo(cursor_);
        shown_ = text_;
    }

    // Backspaces and blanks only: back to the first change, the rest of the
    // text again, blanks over a longer old text, back to the cursor.
    void redrawPlain() {
        std::string& out = c_.out_;
        const std::size_t from = std::min(shownCursor_, commonPrefix());
        out.append(shownCursor_ - from, '\b');
        for (std::size_t i = from; i < text_.size(); ++i)
            c_.putGlyph(static_cast<std::uint8_t>(text_[i]));
        if (shown_.size() > text_.size()) {
            out.append(shown_.size() - text_.size(), ' ');
            out.append(shown_.size() - text_.size(), '\b');
        }
        out.append(text_.size() - cursor_, '\b');
        shown_ = text_;
        shownCursor_ = cursor_;
    }

    Console& c_;
    int startRow_;
    int startColumn_;
    long scrollsAtStart_;
    bool wrappedAtStart_;
    std::string text_;
    std::size_t cursor_ = 0;
    bool beep_ = false;
    std::string shown_;          // the text as the screen has it
    std::size_t shownCursor_ = 0;  // plain output: where the echo's cursor is
};

Console::Console(ConsoleIo io)
    : io_(io), decoder_(io.terminalInput ? KeySource::terminal : KeySource::redirected, io.utf8) {}

void Console::clearScreen() {
    if (io_.ansiOutput) {
        // The scrolling region keeps row 25 out of every scroll; setting it
        // homes the cursor, and the erase blanks in the current background.
        drawnColours_ = sgrFor(colours_, io_.colours);
        host::noteColours(drawnColours_);
        out_ += drawnColours_;
        out_ += "\033[1;24r\033[H\033[2J";
    }
    row_ = 1;
    column_ = 1;
    wrapped_ = false;
    flush();
}

void Console::setColours(int foreground, int background) {
    setColours(foreground, background, colours_.border);
}

void Console::setColours(int foreground, int background, int border) {
    if (foreground < 0 || foreground > 31 || background < 0 || background > 15 || border < 0 ||
        border > 15)
        stop(Failure::illegalFunctionCall);
    colours_ = Colours{foreground, background, border};
    if (!io_.ansiOutput) return;
    std::string sgr = sgrFor(colours_, io_.colours);
    if (sgr == drawnColours_) return;
    drawnColours_ = std::move(sgr);
    host::noteColours(drawnColours_);
    out_ += drawnColours_;
    flush();
}

void Console::write(std::string_view text) {
    if (column_ != 1 && text.size() > static_cast<std::size_t>(columns - (column_ - 1))) lineEnd();
    put(text);
    flush();
}

void Console::writeLine(std::string_view text) {
    if (column_ != 1 && text.size() > static_cast<std::size_t>(columns - (column_ - 1))) lineEnd();
    put(text);
    lineEnd();
    flush();
}

std::string Console::readLine(std::string_view prompt) {
    put(prompt);
    ReplyEditor reply(*this);
    for (;;) {
        if (keys_.empty()) {
            flush();
            while (keys_.empty()) readKeys(true);
        }
        // Whatever is already there is looked at before any key is acted
        // on, so a Ctrl-C typed ahead breaks at once.
        readKeys(false);
        if (std::any_of(keys_.begin(), keys_.end(),
                        [](const Key& k) { return k.kind == KeyKind::breakKey; })) {
            if (io_.terminalInput) host::discardTypedAhead(io_.in);
            keys_.clear();
            decoder_.reset();
            reply.breakAfterText();
            flush();
            throw RunBreak();
        }
        while (!keys_.empty()) {
            const Key key = keys_.front();
            keys_.pop_front();
            if (reply.apply(key)) {
                std::string line = reply.finish();
                flush();
                return line;
            }
        }
        reply.redraw();
        flush();
    }
}

std::string Console::readField(std::string_view prompt) {
    for (;;) {
        FieldResult result = parseField(readLine(prompt));
        if (result.single) return std::move(result.field);
        lineEnd();
        put("Redo from start");
        lineEnd();
    }
}

void Console::putGlyph(std::uint8_t byte) {
    if (byte == 0) {
        out_ += ' ';
    } else if (io_.utf8) {
        cp437::appendUtf8(out_, byte);
    } else {
        // No way to show the rest in an unknown character set, and a control
        // code from data must never reach the terminal.
        out_ += byte >= 32 && byte < 127 ? static_cast<char>(byte) : '?';
    }
}

void Console::put(std::string_view text) {
    for (const char ch : text) {
        putGlyph(static_cast<std::uint8_t>(ch));
        wrapped_ = false;
        if (++column_ > columns) {
            // The terminal's own wrap is not trusted (its width may differ):
            // the row is ended here.
            out_ += io_.ansiOutput ? "\r\n" : "\n";
            column_ = 1;
            nextRow();
            wrapped_ = true;
        }
    }
}

void Console::lineEnd() {
    if (wrapped_) {
        wrapped_ = false;
        return;
    }
    out_ += io_.ansiOutput ? "\r\n" : "\n";
    column_ = 1;
    nextRow();
}

void Console::nextRow() {
    // On row 24 the terminal scrolls the region of rows 1-24 itself.
    if (row_ < textRows)
        ++row_;
    else
        ++scrolls_;
}

// Console output does not fail: what cannot go is dropped.
void Console::flush() {
    host::writeOutput(io_.out, out_);
    out_.clear();
}

void Console::stop(Failure failure, int hostError) {
    flush();
    FatalStop(failure, FailureSite{consoleModule, 0, hostError});
}

void Console::readKeys(bool wait) {
    if (inputEnded_) {
        if (wait) stop(Failure::inputPastEndOfFile);
        return;
    }
    std::vector<Key> got;
    if (!io_.terminalInput) {
        // One byte at a time: what follows the reply stays in the input for
        // whoever reads it next (the BBS).
        if (!wait) return;
        do {
            char byte;
            std::size_t n = 0;
            const int error = host::readInput(io_.in, &byte, 1, n);
            if (host::errorKind(error) == host::ErrorKind::busy) {
                bool ready = false;
                host::waitForInput(io_.in, -1, ready);
                continue;
            }
            if (error) stop(Failure::deviceIOError, error);
            if (n == 0) stop(Failure::inputPastEndOfFile);
            decoder_.feed(std::string_view(&byte, 1), got);
        } while (decoder_.waiting());
    } else {
        bool block = wait;
        for (;;) {
            const int timeout = block ? -1 : decoder_.waiting() ? escapeWaitMs : 0;
            bool ready = false;
            if (const int error = host::waitForInput(io_.in, timeout, ready)) stop(Failure::deviceIOError, error);
            if (!ready) {
                decoder_.flush(got);
                break;
            }
            char buffer[256];
            std::size_t n = 0;
            const int error = host::readInput(io_.in, buffer, sizeof buffer, n);
            if (host::errorKind(error) == host::ErrorKind::busy) continue;
            if (error) stop(Failure::deviceIOError, error);
            if (n == 0) {
                // The keys that came before the end still count.
                inputEnded_ = true;
                decoder_.flush(got);
                break;
            }
            decoder_.feed(std::string_view(buffer, n), got);
            block = false;
        }
        if (wait && got.empty() && inputEnded_) stop(Failure::inputPastEndOfFile);
    }
    keys_.insert(keys_.end(), got.begin(), got.end());
}

}  // namespace marvane
