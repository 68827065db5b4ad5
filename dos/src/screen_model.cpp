#include "screen_model.h"

#include "dos/cp437.h"
#include "platform/host_terminal.h"
#include "text/escape_sequences.h"

namespace marvane {

void ScreenModel::putGlyph(std::uint8_t byte) {
    std::string& out = frame_.openText();
    if (byte == 0) {
        out += ' ';
    } else if (io_.utf8) {
        cp437::appendUtf8(out, byte);
    } else {
        // No way to show the rest in an unknown character set, and a control
        // code from data must never reach the terminal.
        out += byte >= 32 && byte < 127 ? static_cast<char>(byte) : '?';
    }
}

void ScreenModel::put(std::string_view text) {
    for (const char ch : text) {
        putGlyph(static_cast<std::uint8_t>(ch));
        wrapped_ = false;
        if (++column_ > columns) {
            // The terminal's own wrap is not trusted (its width may differ):
            // the row is ended here.
            frame_.add(screen::LineEnd{});
            column_ = 1;
            nextRow();
            wrapped_ = true;
        }
    }
}

void ScreenModel::lineEnd() {
    if (wrapped_) {
        wrapped_ = false;
        return;
    }
    frame_.add(screen::LineEnd{});
    column_ = 1;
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
