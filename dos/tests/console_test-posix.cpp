// The console's screen model, its output bytes and line input, driven through
// pipes: key bytes go in, the bytes the terminal would get come out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <vector>

#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "dos/console.h"
#include "tests/support/failure_report.h"

namespace marvane {
namespace {

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

class ConsoleTest : public ::testing::Test {
protected:
    ConsoleTest() { openPipes(); }
    ~ConsoleTest() override { closePipes(); }

    void openPipes() {
        EXPECT_EQ(pipe(keys_), 0);
        EXPECT_EQ(pipe(screen_), 0);
        fcntl(screen_[0], F_SETFL, O_NONBLOCK);
    }
    void closePipes() {
        for (int* fd : {&keys_[0], &keys_[1], &screen_[0], &screen_[1]}) {
            if (*fd >= 0) close(*fd);
            *fd = -1;
        }
    }
    // New pipes, for a row that ends its input.
    void reopen() {
        closePipes();
        openPipes();
    }

    // Not UTF-8: a set that has nothing beyond ASCII.
    Console make(bool ansi, bool terminalInput = false, bool utf8 = true) {
        std::shared_ptr<text::Charset> charset;
        if (utf8) charset = std::make_shared<text::Utf8Charset>();
        else charset = std::make_shared<text::AsciiCharset>();
        return Console(ConsoleIo{.in = keys_[0],
                                 .out = screen_[1],
                                 .ansiOutput = ansi,
                                 .terminalInput = terminalInput,
                                 .charset = std::move(charset)});
    }

    void type(std::string_view bytes) {
        ASSERT_EQ(::write(keys_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void endInput() {
        close(keys_[1]);
        keys_[1] = -1;
    }

    // Everything written since the last call.
    std::string screen() {
        drain();
        return std::exchange(transcript_, {});
    }

    // For a typist thread: types the keys and waits until the console has
    // drawn something in answer (each redraw is one write), so that the next
    // keys come in a read of their own.
    void typeAndWait(std::string_view keys) {
        drain();
        const std::size_t before = transcript_.size();
        type(keys);
        for (int i = 0; i < 500 && transcript_.size() == before; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            drain();
        }
    }

    int keys_[2] = {-1, -1};
    int screen_[2] = {-1, -1};

private:
    void drain() {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(screen_[0], buffer, sizeof buffer)) > 0)
            transcript_.append(buffer, static_cast<std::size_t>(n));
    }

    std::string transcript_;
};

// --- the screen model -------------------------------------------------------

struct FitRow {
    const char* name;
    int used;            // columns already used on the row
    std::size_t length;  // of the text written then
    bool lineEndFirst;
    int row, column;  // the cursor afterwards
};

TEST_F(ConsoleTest, WriteMovesToTheNextRowOnlyWhenTheTextDoesNotFit) {
    const FitRow rows[] = {
        {"75 after 5 fits exactly", 5, 75, false, 2, 1},
        {"76 after 5 starts on the next row", 5, 76, true, 2, 77},
        {"at column 1 a long text wraps", 0, 100, false, 2, 21},
        {"one column left, one character", 79, 1, false, 2, 1},
        {"one column left, two characters", 79, 2, true, 2, 3},
        {"empty text never moves", 79, 0, false, 1, 80},
    };
    for (const FitRow& row : rows) {
        SCOPED_TRACE(row.name);
        Console c = make(false);
        c.write(repeat('x', static_cast<std::size_t>(row.used)));
        screen();
        c.write(repeat('y', row.length));
        const std::string out = screen();
        EXPECT_EQ(out.rfind('\n', 0) == 0, row.lineEndFirst) << out;
        EXPECT_EQ(c.row(), row.row);
        EXPECT_EQ(c.column(), row.column);
    }
}

TEST_F(ConsoleTest, WriteLineFollowsTheSameFitRule) {
    Console c = make(false);
    c.write("12345");
    c.writeLine(repeat('y', 76));
    EXPECT_EQ(screen(), "12345\n" + repeat('y', 76) + "\n");
    EXPECT_EQ(c.row(), 3);
}

TEST_F(ConsoleTest, LineEndAfterAFullRowAddsNoEmptyRow) {
    Console c = make(false);
    c.writeLine(repeat('a', 80));
    EXPECT_EQ(c.row(), 2);
    EXPECT_EQ(c.column(), 1);
    c.writeLine("");  // now a real line end: an empty row
    EXPECT_EQ(c.row(), 3);
    EXPECT_EQ(screen(), repeat('a', 80) + "\n\n");
}

TEST_F(ConsoleTest, TextAreaScrollsOnRow24AndRow25StaysOut) {
    Console c = make(true);
    c.clearScreen();
    const std::string clear = screen();
    EXPECT_EQ(clear, "\033[0;37;40m\033[1;24r\033[H\033[2J");
    for (int i = 0; i < 30; ++i) c.writeLine("line");
    EXPECT_EQ(c.row(), 24);
    c.write(repeat('w', 80));  // a wrap on row 24 scrolls as well
    EXPECT_EQ(c.row(), 24);
    EXPECT_EQ(c.column(), 1);
    const std::string out = screen();
    // Moves are plain line ends inside the scrolling region; nothing
    // addresses row 25.
    EXPECT_EQ(out, [] {
        std::string s;
        for (int i = 0; i < 30; ++i) s += "line\r\n";
        return s + repeat('w', 80) + "\r\n";
    }());
}

TEST_F(ConsoleTest, ClearScreenWithoutEscapesWritesNothing) {
    Console c = make(false);
    c.write("abc");
    screen();
    c.clearScreen();
    EXPECT_EQ(screen(), "");
    EXPECT_EQ(c.row(), 1);
    EXPECT_EQ(c.column(), 1);
}

// --- colours ----------------------------------------------------------------

TEST_F(ConsoleTest, ColoursBecomeSgrSequences) {
    const struct {
        const char* name;
        int foreground, background;
        const char* sgr;
    } rows[] = {
        {"white on black", 7, 0, "\033[0;37;40m"},
        {"green", 2, 0, "\033[0;32;40m"},
        {"light green is bright", 10, 0, "\033[0;92;40m"},
        {"light red is bright", 12, 0, "\033[0;91;40m"},
        {"blue on red: palette order differs", 1, 4, "\033[0;34;41m"},
        {"cyan on brown", 3, 6, "\033[0;36;43m"},
        {"yellow on light blue: background not bright", 14, 9, "\033[0;93;44m"},
        {"16 blinks black", 16, 0, "\033[0;5;30;40m"},
        {"20 blinks red", 20, 0, "\033[0;5;31;40m"},
        {"31 blinks bright white", 31, 15, "\033[0;5;97;47m"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Console c = make(true);
        c.setColours(row.foreground, row.background);
        EXPECT_EQ(screen(), row.sgr);
        c.setColours(row.foreground, row.background, 3);  // only the border: nothing to draw
        EXPECT_EQ(screen(), "");
    }
}

// NO_COLOR: the screen is cleared and drawn as ever, in the terminal's own
// colours; the model still keeps the colours asked for, and their range is
// still checked.
TEST_F(ConsoleTest, WithoutColoursEveryColourIsSgrZero) {
    Console c(ConsoleIo{.in = keys_[0], .out = screen_[1], .ansiOutput = true, .colours = false});
    c.clearScreen();
    EXPECT_EQ(screen(), "\033[0m\033[1;24r\033[H\033[2J");
    c.setColours(12, 1);
    c.write("x");
    c.setColours(31, 15, 15);
    c.writeLine("y");
    EXPECT_EQ(screen(), "xy\r\n");
    EXPECT_EQ(c.colours().foreground, 31);
    EXPECT_EQ(c.colours().background, 15);
    EXPECT_FAILURE(c.setColours(32, 0), "Illegal function call in module CONSOLE  at address 0000:0000");
}

TEST_F(ConsoleTest, ColoursWithoutEscapesWriteNothing) {
    Console c = make(false);
    c.setColours(12, 0);
    c.write("x");
    EXPECT_EQ(screen(), "x");
}

TEST_F(ConsoleTest, TwoArgumentsKeepTheBorderThreeSetIt) {
    Console c = make(false);
    EXPECT_EQ(c.colours().foreground, 7);
    EXPECT_EQ(c.colours().background, 0);
    EXPECT_EQ(c.colours().border, 0);
    c.setColours(12, 1, 5);
    EXPECT_EQ(c.colours().border, 5);
    c.setColours(2, 0);
    EXPECT_EQ(c.colours().foreground, 2);
    EXPECT_EQ(c.colours().background, 0);
    EXPECT_EQ(c.colours().border, 5);
    c.setColours(31, 15, 15);  // the top of every range
    EXPECT_EQ(c.colours().border, 15);
}

TEST_F(ConsoleTest, ColourOutOfRangeIsIllegalFunctionCall) {
    // clang-format off: the table's rows as they are laid out
    const struct {
        const char* name;
        int foreground, background, border;  // border -2: two-argument form
    } rows[] = {
        {"foreground 32", 32, 0, -2}, {"foreground -1", -1, 0, -2}, {"background 16", 7, 16, -2},
        {"background -1", 7, -1, -2}, {"border 16", 7, 0, 16},      {"border -1", 7, 0, -1},
    };
    // clang-format on
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Console c = make(true);
        EXPECT_FAILURE(
            {
                if (row.border == -2) c.setColours(row.foreground, row.background);
                else c.setColours(row.foreground, row.background, row.border);
            },
            "Illegal function call in module CONSOLE  at address 0000:0000");
        EXPECT_EQ(c.colours().foreground, 7) << "a refused colour changed the colours";
    }
}

// --- characters -------------------------------------------------------------

TEST_F(ConsoleTest, EveryByteIsOneGlyphNeverAControlCode) {
    const struct {
        const char* name;
        char byte;
        const char* utf8;
        const char* plain;  // a set with nothing beyond ASCII
    } rows[] = {
        {"letter", 'A', "A", "A"},
        {"zero byte is a blank", '\0', " ", " "},
        {"bell", '\a', "•", "?"},
        {"backspace", '\b', "◘", "?"},
        {"tab", '\t', "○", "?"},
        {"line feed", '\n', "◙", "?"},
        {"carriage return", '\r', "♪", "?"},
        {"escape", '\x1b', "←", "?"},
        {"byte 31", '\x1f', "▼", "?"},
        {"delete", '\x7f', "⌂", "?"},
        {"C1 range", '\x9b', "¢", "?"},
        {"square", '\xfe', "■", "?"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (bool utf8 : {true, false}) {
            for (bool ansi : {true, false}) {
                Console c = make(ansi, false, utf8);
                c.write(std::string_view(&row.byte, 1));
                EXPECT_EQ(screen(), utf8 ? row.utf8 : row.plain);
                EXPECT_EQ(c.column(), 2);
            }
        }
    }
}

// --- whole-line input -------------------------------------------------------

struct LineRow {
    const char* name;
    const char* keys;
    const char* line;
};

TEST_F(ConsoleTest, ReadLineReturnsTheLineAsTyped) {
    const LineRow rows[] = {
        {"empty", "\r", ""},
        {"blanks and commas kept", "  a, b  \r", "  a, b  "},
        {"quotes kept", "\"x\"\r", "\"x\""},
        {"lone LF ends", "abc\n", "abc"},
        {"backspace 8", "abx\bc\r", "abc"},
        {"backspace 127",
         "abx\x7f"
         "c\r",
         "abc"},
        {"backspace at the start does nothing", "\ba\r", "a"},
        {"Esc clears the line", "abc\x1bxy\r", "xy"},
        {"tab is kept", "a\tb\r", "a\tb"},
        {"refused control byte",
         "a\x01"
         "b\r",
         "ab"},
        {"UTF-8 becomes code page 437", "Zo\xc3\xab\r", "Zo\x89"},
        {"no CP437 form: refused",
         "a\xe2\x82\xac"
         "b\r",
         "ab"},
    };
    for (const LineRow& row : rows) {
        SCOPED_TRACE(row.name);
        Console c = make(false);
        type(row.keys);
        EXPECT_EQ(c.readLine("? "), row.line);
        EXPECT_EQ(c.column(), 1);
        EXPECT_EQ(c.row(), 2);
        screen();
    }
}

TEST_F(ConsoleTest, RedirectedEchoIsTheTranscript) {
    Console c = make(false);
    type("ab\bc\r\n");
    EXPECT_EQ(c.readLine("Name: "), "ac");
    c.writeLine("done");
    EXPECT_EQ(screen(), "Name: ab\b \bc\ndone\n");
}

TEST_F(ConsoleTest, CrLfIsOneLineEndAndTheRestWaits) {
    Console c = make(false);
    type("one\r\ntwo\r\n\r");
    EXPECT_EQ(c.readLine(""), "one");
    EXPECT_EQ(c.readLine(""), "two");
    EXPECT_EQ(c.readLine(""), "");
    // Redirected input is read no further than the reply: the rest stays for
    // whoever reads the input next.
    type("rest");
    endInput();
    char buffer[8] = {};
    EXPECT_EQ(::read(keys_[0], buffer, sizeof buffer), 4);
}

TEST_F(ConsoleTest, ReadLineStopsAt255CharactersWithABeep) {
    for (bool ansi : {false, true}) {
        SCOPED_TRACE(ansi ? "escapes" : "plain");
        Console c = make(ansi);
        type(repeat('x', 300) + "\r");
        EXPECT_EQ(c.readLine(""), repeat('x', 255));
        const std::string out = screen();
        EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 45);
        EXPECT_EQ(std::count(out.begin(), out.end(), 'x'), 255);
    }
    // Full: an insertion in the middle is refused as well.
    Console c = make(false, true);
    type(repeat('a', 255) + "\x1b[Hb\r");
    EXPECT_EQ(c.readLine(""), repeat('a', 255));
}

TEST_F(ConsoleTest, PromptIsWrittenWithoutTheFitRule) {
    Console c = make(false);
    c.write(repeat('p', 70));
    type("\r");
    c.readLine("A prompt of twenty: ");
    EXPECT_EQ(screen(), repeat('p', 70) + "A prompt o" + "\n" + "f twenty: " + "\n");
}

TEST_F(ConsoleTest, ReplyFillingTheRowAddsNoEmptyRow) {
    for (bool ansi : {false, true}) {
        SCOPED_TRACE(ansi ? "escapes" : "plain");
        Console c = make(ansi);
        if (ansi) c.clearScreen();
        type(repeat('r', 74) + "\r");
        c.readLine("Name: ");
        EXPECT_EQ(c.row(), 2);
        EXPECT_EQ(c.column(), 1);
        screen();
    }
}

// --- editing on a terminal --------------------------------------------------

TEST_F(ConsoleTest, TerminalEditingKeys) {
    const LineRow rows[] = {
        {"insert at the cursor", "ac\x1b[Db\r", "abc"},
        {"Home and End", "bc\x1b[Ha\x1b[Fd\r", "abcd"},
        {"Home and End, other forms", "bc\x1bOHa\x1b[4~d\x1b[1~<\r", "<abcd"},
        {"Delete at the cursor", "abxc\x1b[D\x1b[D\x1b[3~\r", "abc"},
        {"Delete at the end does nothing", "abc\x1b[3~\r", "abc"},
        {"Right stops at the end", "ab\x1b[C\x1b[Cc\r", "abc"},
        {"Left stops at the start", "b\x1b[D\x1b[Da\r", "ab"},
        {"Backspace in the middle", "axbc\x1b[D\x1b[D\x7f\r", "abc"},
        {"Up and Down ignored", "a\x1b[A\x1b[Bb\r", "ab"},
    };
    for (const LineRow& row : rows) {
        SCOPED_TRACE(row.name);
        Console c = make(true, true);
        c.clearScreen();
        type(row.keys);
        EXPECT_EQ(c.readLine("> "), row.line);
        screen();
    }
}

// The same keys, in separate reads so that each is drawn on its own, on
// both kinds of output. An escape-sequence terminal: to column 5, "cd" and
// a blank over the old end, back to the cursor; then to the end and the
// line end. A dumb terminal: back to the change with
// backspaces, the rest, a blank over the old end and back to the cursor; at Enter forward over the rest.
TEST_F(ConsoleTest, EditingRedrawsOnlyFromTheChange) {
    struct Row {
        const char* name;
        bool ansi;
        std::string drawn;
    } const rows[] = {
        {"absolute moves on an escape-sequence terminal", true,
         "P: abcd"
         "\033[1;5H"
         "cd "
         "\033[1;5H"
         "\033[1;7H"
         "\r\n"},
        {"backspaces and blanks on a dumb terminal", false,
         "P: abcd"
         "\b\b\b"
         "cd"
         " \b"
         "\b\b"
         "cd"
         "\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Console c = make(row.ansi, true);
        c.clearScreen();
        screen();
        std::thread typist([this] {
            typeAndWait("abcd");
            typeAndWait("\x1b[D\x1b[D\x7f");
            type("\r");
        });
        EXPECT_EQ(c.readLine("P: "), "acd");
        typist.join();
        EXPECT_EQ(screen(), row.drawn);
    }
}

TEST_F(ConsoleTest, EscAloneClearsAfterAShortWait) {
    Console c = make(true, true);
    c.clearScreen();
    std::thread typist([this] {
        typeAndWait("abc");
        typeAndWait("\x1b");  // drawn once the wait for more is over
        type("[Dx\r");        // too late to be part of a sequence
    });
    EXPECT_EQ(c.readLine(""), "[Dx");
    typist.join();
}

TEST_F(ConsoleTest, LongReplyWrapsAndScrollsAndKeepsTheModel) {
    Console c = make(true, true);
    c.clearScreen();
    for (int i = 0; i < 23; ++i) c.writeLine("x");
    EXPECT_EQ(c.row(), 24);
    screen();
    // 3 + 160 cells from row 24: two wraps, both scroll, so the reply then
    // begins on row 22; Home and Delete redraw it there.
    std::thread typist([this] {
        typeAndWait(std::string("b") + repeat('a', 159));
        typeAndWait("\x1b[H\x1b[3~");
        type("\r");
    });
    EXPECT_EQ(c.readLine("P: "), repeat('a', 159));
    typist.join();
    EXPECT_EQ(c.row(), 24);
    EXPECT_EQ(c.column(), 1);
    const std::string a77 = repeat('a', 77), a80 = repeat('a', 80);
    EXPECT_EQ(screen(), "P: b" + repeat('a', 76) + "\r\n" + a80 + "\r\n" + "aaa" + "\033[22;4H" + a77 + "\r\n" + a80 +
                            "\r\n" + "aa" + " " + "\033[22;4H" + "\033[24;3H" + "\r\n");
}

// --- one-field input --------------------------------------------------------

TEST_F(ConsoleTest, ReadFieldAsksAgainAfterTwoFields) {
    Console c = make(false);
    type("a,b\r\"x\"y\r  \"Smith, J\"  \r");
    EXPECT_EQ(c.readField("Number: "), "Smith, J");
    EXPECT_EQ(screen(),
              "Number: a,b\n\nRedo from start\n"
              "Number: \"x\"y\n\nRedo from start\n"
              "Number:   \"Smith, J\"  \n");
    EXPECT_EQ(c.row(), 8);
}

TEST_F(ConsoleTest, ReadFieldOfBlanksIsEmpty) {
    Console c = make(false);
    type("   \r");
    EXPECT_EQ(c.readField(""), "");
}

// --- the end of the input and a break ---------------------------------------

TEST_F(ConsoleTest, EndOfRedirectedInputIsInputPastEndOfFile) {
    const struct {
        const char* name;
        const char* keys;
        bool terminal;
    } rows[] = {
        {"nothing at all", "", false},
        {"in mid-line", "abc", false},
        {"in mid-character", "\xc3", false},
        {"after a whole line", "abc\r", false},
        {"terminal input that ends", "ab", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The end of the input needs every write end closed, the parent's too.
        reopen();
        type(row.keys);
        endInput();
        Console c = make(false, row.terminal);
        EXPECT_FAILURE(
            {
                c.readLine("");
                c.readLine("");
            },
            "Input past end of file in module CONSOLE  at address 0000:0000");
    }
}

// Makes every poll of this process fail with `error` (a seccomp filter);
// false where there is no such filter (another kernel, an emulator).
bool failEveryPoll(int error) {
#ifdef __linux__
    std::vector<sock_filter> filter = {BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
    std::vector<long> polls = {__NR_ppoll};
#ifdef __NR_poll
    polls.push_back(__NR_poll);
#endif
#ifdef __NR_ppoll_time64
    polls.push_back(__NR_ppoll_time64);
#endif
    // Each match jumps to the refusal after the last comparison.
    for (std::size_t i = 0; i < polls.size(); ++i)
        filter.push_back(
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(polls[i]), static_cast<__u8>(polls.size() - i), 0));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<__u32>(error) & SECCOMP_RET_DATA)));
    sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
    (void)error;
    return false;
#endif
}

// A wait for keys that the host refuses is the fatal stop, as a refused
// read is. The poll fails (ENOMEM) in a child, which the alarm ends if the
// reader asks again and again instead.
TEST_F(ConsoleTest, AFailingWaitForKeysIsTheFatalStop) {
    const struct {
        const char* name;
        bool terminal;
    } rows[] = {
        {"redirected input left non-blocking", false},
        {"terminal input", true},
    };
    constexpr int noPollFilter = 3;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        reopen();
        ASSERT_EQ(fcntl(keys_[0], F_SETFL, O_NONBLOCK), 0);
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(report[0]);
            alarm(5);
            if (!failEveryPoll(ENOMEM)) _exit(noPollFilter);
            Console c = make(false, row.terminal);
            const std::string shown = testing::failureReport([&] { c.readLine("P: "); });
            _exit(::write(report[1], shown.data(), shown.size()) == static_cast<ssize_t>(shown.size()) ? 0 : 4);
        }
        close(report[1]);
        std::string shown;
        char buffer[256];
        ssize_t n;
        while ((n = ::read(report[0], buffer, sizeof buffer)) > 0) shown.append(buffer, static_cast<std::size_t>(n));
        close(report[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "the reader did not stop (signal " << WTERMSIG(status) << ")";
        if (WEXITSTATUS(status) == noPollFilter) GTEST_SKIP() << "no seccomp filter to make poll fail here";
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(shown, "Device I/O error in module CONSOLE  at address 0000:000C");
        EXPECT_EQ(screen(), "P: ");
    }
}

TEST_F(ConsoleTest, BreakWritesItAfterTheTypedText) {
    const struct {
        const char* name;
        const char* keys;
        bool terminal, ansi;
        const char* shown;
    } rows[] = {
        {"redirected Ctrl-C after text",
         "abc\x03"
         "def\r",
         false, false, "P: abc*Break*"},
        {"redirected, second line", "one\rtw\x03", false, false, "P: one\nP: tw*Break*"},
        {"cursor moved left: still after the text", "abc\x1b[D\x1b[D\x03", true, false, "P: *Break*"},
        {"typed ahead: counts before the keys", "abc\x03", true, true, "P: *Break*"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Without a break the input ends, and the screen shows it.
        reopen();
        type(row.keys);
        endInput();
        Console c = make(row.ansi, row.terminal);
        EXPECT_THROW(
            {
                c.readLine("P: ");
                c.readLine("P: ");
            },
            RunBreak);
        EXPECT_EQ(screen(), row.shown);
    }
}

TEST_F(ConsoleTest, BreakAfterEditedTextOnATerminal) {
    Console c = make(true, true);
    c.clearScreen();
    screen();
    std::thread typist([this] {
        typeAndWait("abc\x1b[D\x1b[D");
        screen();
        type("\x03");
    });
    EXPECT_THROW(c.readLine("P: "), RunBreak);
    typist.join();
    // The typist took the first drawing ("P: abc", cursor to column 5); the
    // break moves the cursor to the end of the text first.
    EXPECT_EQ(screen(), "\033[1;7H*Break*");
}

}  // namespace
}  // namespace marvane
