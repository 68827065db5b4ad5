// The reply being edited at line input: its text, the cursor in it, and what
// of it is on the screen.
//
// The reply starts where the prompt ended; when the text area scrolls under
// it, its first row moves up with it. Each change is drawn into the screen
// model's output (the console writes it once): on an escape-sequence
// terminal from the first changed character on, with cursor moves to the
// terminal's own rows and columns (a terminal of fewer rows has scrolled
// the text further, and on one of fewer columns each row takes several of
// the terminal's: the screen model follows both); otherwise with backspaces
// and blanks only, since plain output cannot move the cursor up. The echo of
// plain output holds no wrap of its own, so that backspaces can edit it.
#pragma once

#include <cstddef>
#include <string>

#include "dos/keys.h"
#include "screen_model.h"

namespace marvane {

class ReplyEditor {
public:
    static constexpr std::size_t longestReply = Console::maxLineLength;

    // Begins a reply at the screen's cursor.
    explicit ReplyEditor(ScreenModel& screen);

    // Acts on one key; true for Enter. A character beyond the 255th is
    // refused with a beep, as is a key the decoder refused.
    bool apply(const Key& key);

    // Draws the change since the last redraw (and a beep for each key refused).
    void redraw();

    // Enter: the reply as typed; the cursor goes to column 1 of the row below it.
    std::string finish();

    // A break: the text stays as typed, "*Break*" follows its end.
    void breakAfterText();

    // The terminal changed its size (the model has the new one; `oldWidth`
    // is the width the reply was drawn in): the row the reply starts on is
    // drawn again from its start, the reply after what stood before it.
    void redrawAfterResize(int oldWidth);

private:
    int startRow() const;
    void place(std::size_t index);
    void moveTo(std::size_t index);
    // Where the character `index` of the reply is on the terminal drawn
    // `width` columns wide: rows below the terminal's row that the reply's
    // first row starts on, and the column (both from 0).
    int terminalRow(std::size_t index, int width) const;
    int terminalColumn(std::size_t index, int width) const;
    // The terminal's row that the reply's first row starts on now.
    int firstTerminalRow() const;
    std::size_t commonPrefix() const;
    void redrawAnsi();
    void redrawPlain();

    ScreenModel& screen_;
    int startRow_;
    int startColumn_;
    long scrollsAtStart_;
    bool wrappedAtStart_;
    std::string text_;
    std::size_t cursor_ = 0;
    int beeps_ = 0;                // one for each key refused since the last redraw
    std::string shown_;            // the text as the screen has it
    std::size_t shownCursor_ = 0;  // plain output: where the echo's cursor is
    std::size_t at_ = 0;           // escape sequences: where the terminal's cursor is
    std::string before_;           // the reply's first row left of it, as written
    int firstTerminalRow_;         // the terminal's row the reply's first row starts on ...
    long terminalScrollsAtStart_;  // ... when the terminal had scrolled so often
};

}  // namespace marvane
