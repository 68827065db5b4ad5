// The console's output stream on a Windows console, and its two sinks.
//
// The console writes one byte stream for every terminal: UTF-8 text, CR LF
// (or LF) line ends, BEL, and the escape sequences of its screen model (SGR
// colours, absolute cursor moves, the scrolling region, erase). A Windows
// console in virtual-terminal mode takes them as they are; wine's console
// does not interpret them, only stores each unit as a cell of its own and
// sends them on, and then its idea of the cursor is wrong. So the stream is
// rewritten in a form that both show alike: no line feed at all (a line end
// is a cursor move; on the region's last row the region scrolls up with
// ESC[S), and each console write begins with CR and the cursor's position,
// ends with the cursor's position, and holds fewer than 80 units. Where the
// console refuses virtual-terminal mode the same events drive the console
// API instead, and the SGR colours become character attributes, which are
// the DOS attribute byte.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace marvane::host::win32 {

struct Cursor {
    int row = 1;
    int column = 1;
    int top = 1;  // the scrolling region
    int bottom = 25;
    int savedRow = 1;
    int savedColumn = 1;
};

// What the stream does, one event at a time, with the cursor model kept in
// step (the cursor as it is after the event; column 81 is the last column
// with the next character wrapping).
class StreamEvents {
public:
    virtual ~StreamEvents() = default;
    // One character at `row`, `column`.
    virtual void text(std::u16string_view units, int row, int column, const Cursor& after) = 0;
    // A sequence that leaves the text alone (colours, erase, region, moves).
    virtual void sequence(std::string_view raw, const Cursor& after) = 0;
    // The region scrolled up one row at its last row (a line end there).
    virtual void scrolled(const Cursor& after) = 0;
    virtual void bell() = 0;
};

class StreamParser {
public:
    static constexpr int columns = 80;
    static constexpr int rows = 25;

    void feed(std::string_view bytes, StreamEvents& events);
    const Cursor& cursor() const { return cursor_; }

private:
    void lineFeed(StreamEvents& events);
    void finishSequence(StreamEvents& events);
    void glyph(char32_t code, StreamEvents& events);

    Cursor cursor_;
    std::string pending_;  // an escape sequence not yet complete
    std::string utf8_;     // a character not yet complete
    std::size_t utf8Need_ = 0;
};

// The writes for a virtual-terminal console, as described above.
class SafeWriter final : private StreamEvents {
public:
    static constexpr std::size_t longestWrite = 79;

    // The console writes that show `bytes`.
    std::vector<std::u16string> writes(std::string_view bytes);
    const Cursor& cursor() const { return parser_.cursor(); }

private:
    void text(std::u16string_view units, int row, int column, const Cursor& after) override;
    void sequence(std::string_view raw, const Cursor& after) override;
    void scrolled(const Cursor& after) override;
    void bell() override;
    void add(std::u16string_view piece, const Cursor& after);
    void close();

    StreamParser parser_;
    Cursor start_;        // where the write being built begins
    Cursor last_;         // the cursor after its last piece
    int consoleRow_ = 1;  // where the console's own cursor is now
    int consoleColumn_ = 1;
    std::u16string current_;  // the pieces of that write
    std::vector<std::u16string> done_;
};

// The console API in place of the escape sequences, for a console that
// refuses virtual-terminal mode: the stream's rows and columns are those of
// the console's window from its top left corner; the colours become the
// character attributes; clearing the screen blanks every row of the window
// across the buffer's whole width, whatever that width is.
class ApiConsole final : public StreamEvents {
public:
    explicit ApiConsole(HANDLE out);

    void text(std::u16string_view units, int row, int column, const Cursor& after) override;
    void sequence(std::string_view raw, const Cursor& after) override;
    void scrolled(const Cursor& after) override;
    void bell() override;

private:
    void moveTo(int row, int column);
    void fill(COORD at, DWORD count);

    HANDLE out_;
    SMALL_RECT window_{0, 0, StreamParser::columns - 1, StreamParser::rows - 1};
    SHORT bufferWidth_ = StreamParser::columns;
    WORD attribute_ = 0x07;
};

// The console's output, one stream per process: drawn through SafeWriter
// on a console in virtual-terminal mode, else through ApiConsole. A lock
// guards it: the console control handler runs on a thread of its own and
// writes the terminal's reset while the main thread may be in the middle of
// a write. After the last write (the handler's, as the process ends),
// nothing more is drawn.
class ConsoleOutput {
public:
    void useVirtualTerminal(bool on);
    // Draws `bytes` on the console `out`.
    void write(HANDLE out, std::string_view bytes);
    // Draws `bytes` as the last output of the process.
    void writeLast(HANDLE out, std::string_view bytes);

private:
    void draw(HANDLE out, std::string_view bytes);

    SRWLOCK lock_ = SRWLOCK_INIT;
    bool virtualTerminal_ = false;
    bool ended_ = false;
    SafeWriter safeWriter_;
    StreamParser apiParser_;
};

// Writes `units` to the console `out`, all of them unless it refuses.
void writeUnits(HANDLE out, std::u16string_view units);

// The DOS attribute byte (the console API's character attributes: blue 1,
// green 2, red 4, intensity 8, the background in the high nibble, blink as
// its bit 7) after the SGR parameters `parameters` ("0;5;94;41").
std::uint16_t attributeForSgr(std::string_view parameters, std::uint16_t current);

// The parameters of "\033[...m", or of any CSI sequence; empty when `raw` is
// none.
std::string_view csiParameters(std::string_view raw);
char csiFinal(std::string_view raw);

}  // namespace marvane::host::win32
