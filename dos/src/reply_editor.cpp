#include "reply_editor.h"

#include <algorithm>

namespace marvane {

ReplyEditor::ReplyEditor(ScreenModel& screen)
    : screen_(screen), startRow_(screen.row()), startColumn_(screen.column()), scrollsAtStart_(screen.scrolls()),
      wrappedAtStart_(screen.wrapped()), before_(screen.rowCells()),
      firstTerminalRow_(screen.terminalRow() - terminalRow(0, screen.width())),
      terminalScrollsAtStart_(screen.terminalScrolls()) {}

bool ReplyEditor::apply(const Key& key) {
    switch (key.kind) {
    case KeyKind::character:
        if (text_.size() >= longestReply) {
            ++beeps_;
        } else {
            text_.insert(text_.begin() + static_cast<std::ptrdiff_t>(cursor_), static_cast<char>(key.byte));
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
    case KeyKind::refused: ++beeps_; break;
    case KeyKind::enter: return true;
    case KeyKind::breakKey: break;  // acted on before any key
    }
    return false;
}

void ReplyEditor::redraw() {
    for (; beeps_ > 0; --beeps_) screen_.emit(screen::Bell{});
    if (screen_.ansi()) redrawAnsi();
    else redrawPlain();
}

std::string ReplyEditor::finish() {
    cursor_ = text_.size();
    redraw();
    place(text_.size());
    if (screen_.ansi()) {
        screen_.setWrapped(text_.empty() ? wrappedAtStart_ : screen_.column() == 1);
        screen_.lineEnd();
    } else {
        // The echo holds no wrap of its own, so the reply always needs its
        // line end, except an empty one after a full row.
        const bool absorbed = text_.empty() ? wrappedAtStart_ : screen_.column() == 1;
        if (!(text_.empty() && wrappedAtStart_)) screen_.emit(screen::LineEnd{});
        if (!absorbed) screen_.nextRow();
        screen_.place(screen_.row(), 1, false);
    }
    return std::move(text_);
}

void ReplyEditor::breakAfterText() {
    cursor_ = text_.size();
    redraw();
    place(text_.size());
    screen_.put("*Break*");
}

int ReplyEditor::startRow() const { return startRow_ - static_cast<int>(screen_.scrolls() - scrollsAtStart_); }

// Sets the screen's cursor to character `index` of the reply (no output).
void ReplyEditor::place(std::size_t index) {
    const int linear = startColumn_ - 1 + static_cast<int>(index);
    int row = startRow() + linear / ScreenModel::columns;
    if (row > ScreenModel::textRows) {  // only without escapes: nothing to draw
        screen_.scrolledBy(row - ScreenModel::textRows);
        row = ScreenModel::textRows;
    }
    screen_.place(row, linear % ScreenModel::columns + 1, false);
}

int ReplyEditor::terminalRow(std::size_t index, int width) const {
    const int linear = startColumn_ - 1 + static_cast<int>(index);
    const int perRow = (ScreenModel::columns + width - 1) / width;
    return linear / ScreenModel::columns * perRow + linear % ScreenModel::columns / width;
}

int ReplyEditor::terminalColumn(std::size_t index, int width) const {
    const int linear = startColumn_ - 1 + static_cast<int>(index);
    return linear % ScreenModel::columns % width;
}

int ReplyEditor::firstTerminalRow() const {
    return firstTerminalRow_ - static_cast<int>(screen_.terminalScrolls() - terminalScrollsAtStart_);
}

// To the terminal's own row and column of the character, which the DOS
// row and column are only on a terminal of the DOS screen's size.
void ReplyEditor::moveTo(std::size_t index) {
    place(index);
    if (index == at_) return;
    const int width = screen_.width();
    // A row scrolled off the top of a small terminal cannot be drawn on.
    const int row = std::max(1, firstTerminalRow() + terminalRow(index, width));
    screen_.emit(screen::MoveTo{row, terminalColumn(index, width) + 1});
    screen_.placeTerminalRow(row);
    at_ = index;
}

void ReplyEditor::redrawAfterResize(int oldWidth) {
    if (!screen_.ansi()) return;
    // The reply's first row as the old width drew it, the terminal's cursor
    // having kept its row: those rows blanked, then that row and the reply
    // again from its start.
    const int oldRows = terminalRow(std::max(at_, shown_.size()), oldWidth) + 1;
    const int first = std::max(1, std::min(screen_.terminalRow(), screen_.terminalRows()) - terminalRow(at_, oldWidth));
    const int width = screen_.width();
    for (int row = first; row <= std::min(screen_.terminalRows(), first + oldRows - 1); ++row) {
        screen_.emit(screen::MoveTo{row, 1});
        screen_.emit(screen::Text{std::string(static_cast<std::size_t>(width), ' ')});
    }
    screen_.emit(screen::MoveTo{first, 1});
    screen_.placeTerminalRow(first);
    screen_.place(startRow(), 1, false);
    firstTerminalRow_ = first;
    terminalScrollsAtStart_ = screen_.terminalScrolls();
    screen_.put(before_);
    screen_.put(text_);
    shown_ = text_;
    at_ = text_.size();
    moveTo(cursor_);
}

std::size_t ReplyEditor::commonPrefix() const {
    const std::size_t n = std::min(shown_.size(), text_.size());
    std::size_t p = 0;
    while (p < n && shown_[p] == text_[p]) ++p;
    return p;
}

// Rewrites from the first changed character on, blanks what the old text had
// beyond the new end, and puts the cursor in place. Every cell drawn here was
// drawn before or follows the old end, so only growth scrolls.
void ReplyEditor::redrawAnsi() {
    const std::size_t p = commonPrefix();
    if (p < shown_.size() || p < text_.size()) {
        moveTo(p);
        screen_.put(std::string_view(text_).substr(p));
        if (shown_.size() > text_.size()) screen_.put(std::string(shown_.size() - text_.size(), ' '));
        at_ = std::max(shown_.size(), text_.size());
    }
    moveTo(cursor_);
    shown_ = text_;
}

// Backspaces and blanks only: back to the first change, the rest of the text
// again, blanks over a longer old text, back to the cursor.
void ReplyEditor::redrawPlain() {
    const std::size_t from = std::min(shownCursor_, commonPrefix());
    screen_.emit(screen::Backspaces{shownCursor_ - from});
    for (std::size_t i = from; i < text_.size(); ++i) screen_.putGlyph(static_cast<std::uint8_t>(text_[i]));
    if (shown_.size() > text_.size()) {
        screen_.emit(screen::Text{std::string(shown_.size() - text_.size(), ' ')});
        screen_.emit(screen::Backspaces{shown_.size() - text_.size()});
    }
    screen_.emit(screen::Backspaces{text_.size() - cursor_});
    shown_ = text_;
    shownCursor_ = cursor_;
}

}  // namespace marvane
