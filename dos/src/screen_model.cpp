#include "screen_model.h"

#include "dos/cp437.h"
#include "platform/host_terminal.h"
#include "text/escape_sequences.h"

namespace marvane {

namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// What shows code page 437 byte `b` in the set: its glyph in the set's
// bytes, '?' where the set lacks it. A control code never reaches the
// terminal from data, so a set that would spell a glyph with one (code page
// 437 itself for bytes 1-31 and 127) gets '?' as well.
std::string shownAs(text::Charset& charset, std::uint8_t b) {
    if (b == 0) return " ";
    if (b >= 0x20 && b < 0x7F) return std::string(1, static_cast<char>(b));
    const char32_t code = charset.isCodePage437() ? b : cp437::glyph(b);
    const std::optional<std::string> bytes = charset.encode(code);
    if (!bytes || bytes->empty()) return "?";
    for (const char c : *bytes)
        if (isControl(static_cast<unsigned char>(c))) return "?";
    return *bytes;
}

}  // namespace

ScreenModel::ScreenModel(const ConsoleIo& io) : io_(io) {
    const std::shared_ptr<text::Charset> charset = io.charset ? io.charset : std::make_shared<text::Utf8Charset>();
    for (int b = 0; b < 256; ++b)
        glyphs_[static_cast<std::size_t>(b)] = shownAs(*charset, static_cast<std::uint8_t>(b));
    if (io.ansiOutput) {
        const host::TerminalSize size = host::terminalSize(io.out);
        resize(size.rows, size.columns);
    }
}

void ScreenModel::resize(int rows, int columns) {
    width_ = columns > 0 && columns < ScreenModel::columns ? columns : ScreenModel::columns;
    terminalRows_ = rows > 0 ? rows : screen::rows;
    terminalRow_ = std::min(terminalRow_, terminalRows_);
}

bool ScreenModel::atNarrowWrap() const {
    return io_.ansiOutput && width_ < columns && column_ > 1 && (column_ - 1) % width_ == 0;
}

void ScreenModel::terminalLineEnd() {
    frame_.add(screen::LineEnd{});
    if (terminalRow_ < regionBottom()) {
        ++terminalRow_;
        return;
    }
    ++terminalScrolls_;
    // The row the scroll brought in is blank in the current colours, as on
    // DOS; a terminal that erases it in its own colours gets blanks.
    if (io_.ansiOutput && io_.eraseWithBlanks) {
        frame_.add(screen::Text{std::string(static_cast<std::size_t>(width_), ' ')});
        frame_.add(screen::MoveTo{terminalRow_, 1});
    }
}

void ScreenModel::putGlyph(std::uint8_t byte) { frame_.openText() += glyphs_[byte]; }

void ScreenModel::put(std::string_view text) {
    for (const char ch : text) {
        putGlyph(static_cast<std::uint8_t>(ch));
        rowCells_ += ch;
        wrapped_ = false;
        if (++column_ > columns) {
            // The terminal's own wrap is not trusted (its width may differ):
            // the row is ended here.
            terminalLineEnd();
            column_ = 1;
            rowCells_.clear();
            nextRow();
            wrapped_ = true;
        } else if (atNarrowWrap()) {
            // A narrower terminal: the row goes on on the terminal's next.
            terminalLineEnd();
        }
    }
}

void ScreenModel::lineEnd() {
    if (wrapped_) {
        wrapped_ = false;
        return;
    }
    if (!atNarrowWrap()) terminalLineEnd();
    column_ = 1;
    rowCells_.clear();
    nextRow();
}

void ScreenModel::nextRow() {
    // On row 24 the terminal scrolls the region of rows 1-24 itself.
    if (row_ < textRows) ++row_;
    else ++scrolls_;
}

void ScreenModel::flush() {
    if (frame_.empty()) return;
    if (io_.ansiOutput) host::drawScreen(io_.out, frame_);
    else host::writeOutput(io_.out, screen::plainText(frame_));
    frame_.clear();
}

}  // namespace marvane
