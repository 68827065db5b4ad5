// What the console draws, as events: the one description of a change of
// the screen that every way of drawing it follows. The console's screen
// model makes a frame of them for each change; on a terminal the escape
// sequences are written from it (escape_sequences.h), on redirected output
// the plain text, and the Windows console turns the same events into its
// own calls. Nothing that draws reads its own output back.
//
// The screen is 80 columns by 25 rows, counted from 1; rows 1-24 are the
// text area, which scrolls in a region of its own so that row 25 stays.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace marvane::screen {

constexpr int columns = 80;
constexpr int rows = 25;
constexpr int textRows = 24;

// The colours text is drawn in, as DOS gives them: foreground 0-31 (16-31
// blinking), background 0-15 (8-15 drawn as 0-7); or the terminal's own
// colours, when the user asked for none.
struct Colours {
    int foreground = 7;
    int background = 0;
    bool terminalOwn = false;
    friend bool operator==(const Colours&, const Colours&) = default;
};

// Cells at the cursor, one a character; the bytes are the output's
// character set (UTF-8 on a console). A full row does not wrap by itself:
// the model ends it with a line end.
struct Text {
    std::string bytes;
};
// To column 1 of the next row; on the region's last row the region scrolls.
struct LineEnd {};
struct Bell {};
// The cursor back over the plain echo (redirected output and dumb
// terminals, which cannot move it otherwise).
struct Backspaces {
    std::size_t count = 0;
};
struct MoveTo {
    int row = 1;
    int column = 1;
};
struct SetColours {
    Colours colours;
};
// The scrolling region, rows `top` to `bottom` (0 and 0: the whole
// screen). Setting it homes the cursor, unless `keepCursor`.
struct Region {
    int top = 0;
    int bottom = 0;
    bool keepCursor = false;
};
// Every row blank in the current colours, the cursor at row 1, column 1.
struct Clear {};

using Event = std::variant<Text, LineEnd, Bell, Backspaces, MoveTo, SetColours, Region, Clear>;

// One change of the screen, drawn with one write.
class Frame {
public:
    // Text right after text joins it.
    void text(std::string_view bytes) {
        if (bytes.empty()) return;
        if (!events_.empty())
            if (Text* last = std::get_if<Text>(&events_.back())) {
                last->bytes += bytes;
                return;
            }
        events_.push_back(Text{std::string(bytes)});
    }
    // The bytes of the text event at the end, a new one if need be, for
    // appending to.
    std::string& openText() {
        if (events_.empty() || !std::holds_alternative<Text>(events_.back())) events_.push_back(Text{});
        return std::get<Text>(events_.back()).bytes;
    }
    // One event, or an Event that holds one. (Each kind is placed as it
    // is, never as a copy of a variant.)
    template <typename Kind>
    void add(const Kind& event) {
        if constexpr (std::is_same_v<Kind, Event>) {
            std::visit([this](const auto& e) { add(e); }, event);
        } else if constexpr (std::is_same_v<Kind, Text>) {
            text(event.bytes);
        } else if constexpr (std::is_same_v<Kind, Backspaces>) {
            if (event.count > 0) events_.emplace_back(event);
        } else {
            events_.emplace_back(event);
        }
    }

    const std::vector<Event>& events() const { return events_; }
    bool empty() const { return events_.empty(); }
    void clear() { events_.clear(); }

private:
    std::vector<Event> events_;
};

// What a run that ends or hands the terminal over leaves: the whole screen
// a region again and the terminal's own colours, the cursor and the text
// where they are.
inline Frame resetFrame() {
    Frame frame;
    frame.add(Region{0, 0, true});
    frame.add(SetColours{Colours{7, 0, true}});
    return frame;
}

// The text area's region again, for a run taken back; the cursor stays.
// `bottom`: its last row, fewer than 24 on a terminal that has fewer.
inline Frame regionFrame(int bottom = textRows) {
    Frame frame;
    frame.add(Region{1, bottom, true});
    return frame;
}

}  // namespace marvane::screen
