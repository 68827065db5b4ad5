// The console's output, one per process: each frame of the screen drawn
// through VtWriter on a console in virtual-terminal mode, else through
// ApiConsole, each way with its own model of the cursor (the mode changes
// when the terminal is handed over and taken back).
//
// A lock guards it: the console control handler runs on a thread of its own
// and draws the terminal's reset while the main thread may be in the middle
// of a frame. After the last reset (the handler's, as the process ends),
// nothing more is drawn.
#pragma once

#include <windows.h>

#include <optional>
#include <string_view>

#include "console_cursor-win32.h"
#include "console_vt_writer-win32.h"

namespace marvane::host::win32 {

class ConsoleOutput {
public:
    void useVirtualTerminal(bool on);
    // Draws one of the run's frames on the console `out`; its colours are
    // the ones a run taken back draws in again.
    void draw(HANDLE out, const screen::Frame& frame);
    // Text with LF line ends at the screen's cursor (a stop's report), as
    // the text and line ends of a frame; a lone CR goes to column 1.
    void writeText(HANDLE out, std::string_view bytes);
    // The whole screen a region again and the console's own colours, as the
    // last output of the process when `last`.
    void reset(HANDLE out, bool last);
    // The text area's region of the run's last frame that set one (rows
    // 1-24 before any, or all rows of a smaller window), and the colours of
    // its last frame that set them.
    void resume(HANDLE out);

private:
    void render(HANDLE out, const screen::Frame& frame);
    const Cursor& cursor() const;

    SRWLOCK lock_ = SRWLOCK_INIT;
    bool virtualTerminal_ = false;
    bool ended_ = false;
    VtWriter vtWriter_;
    ConsoleCursor apiCursor_;
    std::optional<screen::Colours> colours_;
    int regionBottom_ = screen::textRows;
};

}  // namespace marvane::host::win32
