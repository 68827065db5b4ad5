// The real program in a pseudo-terminal of 80 columns by 25 rows, its output
// fed to a terminal emulator (libvterm) so a test reads back what a person
// would see: every cell's character and colours, and the cursor.
//
// Every wait has a deadline (PtyOptions::timeout per call): a program that
// hangs fails the test instead of blocking it. A failed wait shows the whole
// screen with row numbers and the colours of every cell not in 7 on 0.
//
// Rows and columns are 1-based, as on the DOS screen. Colours are IBM PC
// palette indices: the terminal's indexed colours are mapped back through the
// console's ANSI table (base colours 0-7, bright forms 8-15); the terminal's
// default foreground reads as 7 and its default background as 0.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace marvane::testing {

// Keys as the terminal sends them.
inline constexpr std::string_view enterKey = "\r";
inline constexpr std::string_view ctrlC = "\x03";

struct PtyOptions {
    // The program to start, when not marvane itself: wine64, with marvane.exe
    // as the first argument. Its wrapping shell then survives the Ctrl-C that
    // the terminal turns into SIGINT for the whole process group (wine 8's
    // console keeps the terminal's signal keys on; wine 10's reads Ctrl-C as
    // a byte).
    std::string program;
    std::string directory;               // current directory of the run
    std::vector<std::string> arguments;  // after the program name
    // The environment is PATH and HOME of the test (and its LD_PRELOAD and
    // ASAN_OPTIONS, when set), TERM=xterm-256color and LC_ALL=C.UTF-8, then
    // these (an empty value sets an empty variable) ...
    std::map<std::string, std::string> environment;
    // ... less these.
    std::vector<std::string> unset;
    // Shell text run on the terminal just before the program starts, e.g. to
    // leave earlier content on the screen.
    std::string before;
    // Record `stty -g` of the terminal right before the program starts and
    // right after it ends (settingsBefore/settingsAfter).
    bool recordTerminalSettings = false;
    // Settings that another process puts back after the program has ended
    // (wine's server sets the terminal raw for the console and restores it
    // as the console goes, which on a loaded machine can come after the
    // program's own end): the settings after are recorded once they are
    // those before again, or when this time has passed.
    std::chrono::milliseconds settingsPutBackWithin{0};
    // Processes that outlive the program may hold the terminal open (wine's
    // desktop process, started on first need by a program on the terminal,
    // inherits it and stays some seconds after the last program): the run
    // has ended when the program has and its output is read, not only when
    // the terminal closes.
    bool terminalMayOutliveProgram = false;
    // Run the program (with its wrapper) as a job-control shell runs a job:
    // in a process group of its own, the terminal's foreground group, under
    // a parent in another group of the session. Otherwise the program's
    // group is orphaned (the session leader's, whose parent is outside the
    // session), and the kernel discards a stop sent to it.
    bool foregroundGroup = false;
    // Every change of the terminal's settings by the run (tcsetattr, the
    // wrapper's own included) fails with EIO, through a seccomp filter: a
    // terminal that refuses raw mode. Reading the settings still works.
    bool settingsRefused = false;
    std::chrono::milliseconds timeout{5000};  // for each wait
    // The terminal's size (the DOS screen's unless set).
    int rows = 25;
    int columns = 80;
};

struct Cell {
    std::string text;    // the character as UTF-8, " " for an empty cell
    int foreground = 7;  // DOS palette index
    int background = 0;
    bool blink = false;
    // The terminal's own colours and no attribute at all: what SGR 0 leaves.
    // (Its default colours read as 7 on 0 above, as an explicit 7 on 0 does.)
    bool terminalDefault = false;
};

// What a row must show from column 1: runs of text in one colour pair. The
// rest of the row must be blank on background 0.
struct Span {
    std::string text;  // UTF-8, one code point per cell
    int foreground = 7;
    int background = 0;
};

class PtyScreen {
public:
    // The default size, the DOS screen's.
    static constexpr int columns = 80;
    static constexpr int rows = 25;

    explicit PtyScreen(PtyOptions options);
    ~PtyScreen();
    PtyScreen(const PtyScreen&) = delete;
    PtyScreen& operator=(const PtyScreen&) = delete;

    // Keys: the bytes are written to the terminal as typed.
    void send(std::string_view bytes);
    // The terminal takes another size, as a window resized by hand does: the
    // emulator's screen too, and the program gets SIGWINCH.
    void resize(int rows, int columns);
    int screenRows() const { return rows_; }
    int screenColumns() const { return columns_; }
    // Sends a signal to the program itself (not to the wrapping shell).
    void sendSignal(int signal);
    // The program is stopped (a stop signal took effect).
    bool programStopped() const;

    // For a terminal that stopped reading: `keys` are written again and
    // again, up to `total` bytes or until the terminal takes no more, and
    // the program's output is never read; then the wait until the program
    // sleeps (the replies' answers are far more than a terminal holds, so
    // it waits on its own output). False when that does not come within
    // four timeouts.
    bool fillUntilOutputBlocks(std::string_view keys, std::size_t total);
    // The program has ended within `time`, its output still unread. The
    // wrapper may still be running.
    bool programGoneWithin(std::chrono::milliseconds time) const;

    // Waits until the condition holds, reading the program's output.
    ::testing::AssertionResult waitFor(const std::function<bool()>& done, std::string_view what);
    // Text anywhere on the screen (UTF-8, within one row).
    ::testing::AssertionResult waitForText(std::string_view text);
    // The row equals text, trailing blanks of either not counted.
    ::testing::AssertionResult waitForRow(int row, std::string_view text);
    ::testing::AssertionResult waitForCursor(int row, int column);
    // The program has ended and all it wrote has been read.
    ::testing::AssertionResult waitForExit();
    // Reads output for the given time; fails if the program ends meanwhile.
    ::testing::AssertionResult stillRunningAfter(std::chrono::milliseconds time);
    // The end of a fatal stop or a break on the terminal: waits for "Hit any
    // key to return to system", checks that the program keeps waiting past
    // its short pause, presses a key and waits for the end. The key goes
    // again while the terminal stays in the program's raw mode, in case the
    // pause of a program held back by a loaded machine threw it away.
    ::testing::AssertionResult answerKeyWait();
    // Sends the keys, again every 500 ms while the program runs, and waits
    // for the end: the answer to a key wait whose pause throws away what was
    // typed, however late a loaded machine lets that pause end.
    ::testing::AssertionResult sendUntilExit(std::string_view keys);

    // The screen as it stands.
    std::string rowText(int row) const;  // trailing blanks dropped
    std::string fullRow(int row) const;  // all 80 cells
    Cell cell(int row, int column) const;
    int cursorRow() const;
    int cursorColumn() const;
    bool contains(std::string_view text) const;
    // Every row with its number, then the cells not in 7 on 0.
    std::string dump() const;
    // Checks the row cell by cell against the spans; the rest must be blank.
    ::testing::AssertionResult rowIs(int row, const std::vector<Span>& spans) const;

    bool exited() const { return reaped_; }
    int exitStatus() const;                                // exit code, or 128 + signal number
    const std::string& output() const { return output_; }  // raw bytes written
    std::string settingsBefore() const;
    std::string settingsAfter() const;
    // `stty -g` of the terminal as it is now, while the program runs.
    std::string currentSettings() const;

private:
    void pump(std::chrono::milliseconds wait);
    // sendUntilExit; with onlyUnechoed, no key goes again once the terminal
    // echoes (the program has handed it back).
    ::testing::AssertionResult pressUntilExit(std::string_view keys, bool onlyUnechoed);
    void reap();
    // Reads what waits on the master, without waiting.
    void readWaiting();
    // The wrapper (or the program) has been reaped, and the terminal is
    // closed or, with terminalMayOutliveProgram, read to its end after that.
    bool ended() const;
    pid_t programPid() const;
    static void fromTerminal(const char* bytes, std::size_t length, void* self);

    PtyOptions options_;
    int rows_ = rows;
    int columns_ = columns;
    std::string workDir_;  // the wrapper's files
    bool wrapped_ = false;
    int master_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    bool masterClosed_ = false;
    bool readAfterExit_ = false;
    int waitStatus_ = 0;
    std::string output_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
};

// The DOS palette index of an ANSI colour index (0-15), the console's table
// read backwards.
int dosColourOfAnsi(int ansi);

}  // namespace marvane::testing
