#include "tests/harness/pty_screen.h"

#include "dos/cp437.h"
#include "text/charset.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "tests/support/redirected_run.h"

namespace marvane::testing {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Splits UTF-8 text into its characters, one string each.
std::vector<std::string> characters(std::string_view text) {
    std::vector<std::string> result;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length: 0xC3 starts a two-byte character, 0xE2 a three-byte one.
        std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // A character cut off at the end of the text is taken as far as it goes, which keeps the
        // index within the text.
        length = std::min(length, text.size() - i);
        result.emplace_back(text.substr(i, length));
        i += length;
    }
    return result;
}

// In the child before exec: ioctl(TCSETS, TCSETSW, TCSETSF) fails with EIO
// from here on, for this process and every process it starts.
bool refuseTerminalSettings() {
    constexpr unsigned eio = SECCOMP_RET_ERRNO | (EIO & SECCOMP_RET_DATA);
    // The two numbers in a jump are how many instructions to skip when the comparison holds and
    // when it fails. A call other than ioctl skips 5, straight to the final allow; TCSETS skips 2
    // and TCSETSW 1, both landing on the EIO return. Adding or moving an instruction means
    // recounting them.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_ioctl, 0, 5),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TCSETS, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TCSETSW, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TCSETSF, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, eio),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    // The order matters: without no_new_privs the kernel refuses a filter from an unprivileged
    // process.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Turns an emulator colour into a DOS one. The flag says which default applies, as a default
// colour has no number of its own: 7 for a foreground, 0 for a background.
int dosColour(const VTermColor& colour, bool foreground) {
    if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&colour)) return 7;
    if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&colour)) return 0;
    if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) return dosColourOfAnsi(colour.indexed.idx);
    return -1;  // a colour the console never sends
}

// A file that cannot be opened reads the same as an empty one. Line ends at the end are dropped,
// so one-line files compare directly.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

}  // namespace

int dosColourOfAnsi(int ansi) {
    // The console's table is its own inverse: it swaps blue and red, cyan and
    // brown, and keeps the others.
    static constexpr int table[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    // Bit 3, the bright bit, passes through and only the low three bits are looked up: ANSI 9 is 8
    // + 1, and 1 maps to 4, which gives 12.
    return (ansi & 8) | table[ansi & 7];
}

PtyScreen::PtyScreen(PtyOptions options)
    : options_(std::move(options)), rows_(options_.rows), columns_(options_.columns) {
    const std::string binary = options_.program.empty() ? marvaneBinary() : options_.program;
    wrapped_ = options_.recordTerminalSettings || !options_.before.empty();
    if (options_.recordTerminalSettings) {
        char pattern[] = "/tmp/marvane-pty-XXXXXX";
        if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
        workDir_ = pattern;
    }

    // Everything the child needs is built before the fork.
    std::map<std::string, std::string> environment;
    // A preload (and the sanitizer's options that go with it) reaches the
    // program as it reaches a redirected run: the NFS client's flock.
    for (const char* name : {"PATH", "HOME", "LD_PRELOAD", "ASAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) environment[name] = value;
    }
    environment["TERM"] = "xterm-256color";
    environment["LC_ALL"] = "C.UTF-8";
    for (const auto& [name, value] : options_.environment) environment[name] = value;
    for (const auto& name : options_.unset) environment.erase(name);
    std::vector<std::string> envStrings;
    for (const auto& [name, value] : environment) envStrings.push_back(name + "=" + value);

    std::vector<std::string> argStrings;
    if (wrapped_) {
        // A no-op handler, not an ignored signal: the program keeps the default.
        std::string script = options_.program.empty() ? std::string() : std::string("trap : INT QUIT\n");
        script += options_.before + "\n";
        if (options_.recordTerminalSettings) {
            script += "stty -g > \"$0/before\"\n\"$@\"\necho $? > \"$0/status\"\n";
            if (const auto tenths = options_.settingsPutBackWithin.count() / 100; tenths > 0) {
                script += "i=0\nwhile [ \"$(stty -g)\" != \"$(cat \"$0/before\")\" ] && [ $i -lt " +
                          std::to_string(tenths) + " ]; do sleep 0.1; i=$((i + 1)); done\n";
            }
            script += "stty -g > \"$0/after\"\n";
        } else {
            script += "exec \"$@\"\n";
        }
        argStrings = {"/bin/sh", "-c", script, workDir_.empty() ? "sh" : workDir_, binary};
    } else {
        argStrings = {binary};
    }
    for (const auto& a : options_.arguments) argStrings.push_back(a);
    std::vector<char*> argv, envp;
    for (auto& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);

    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows_);
    size.ws_col = static_cast<unsigned short>(columns_);
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
        if (!options_.directory.empty() && ::chdir(options_.directory.c_str()) != 0) ::_exit(126);
        // Settings that differ from a fresh terminal's, so a program that
        // "restores" some fixed cooked mode instead of what it found shows up.
        termios settings{};
        if (::tcgetattr(0, &settings) == 0) {
            settings.c_cc[VERASE] = 8;
            settings.c_cc[VWERASE] = 0;
            ::tcsetattr(0, TCSANOW, &settings);
        }
        if (options_.settingsRefused && !refuseTerminalSettings()) ::_exit(125);
        if (options_.foregroundGroup) {
            // This process, the session leader, is the job-control shell:
            // the job gets a group of its own and the terminal, and starts
            // only once it is the foreground.
            const pid_t job = ::fork();
            if (job < 0) ::_exit(126);
            if (job == 0) {
                ::setpgid(0, 0);
                while (::tcgetpgrp(0) != ::getpid()) ::usleep(1000);
                ::execve(argv[0], argv.data(), envp.data());
                ::_exit(127);
            }
            ::setpgid(job, job);
            ::signal(SIGTTOU, SIG_IGN);  // to take the terminal back as a background group
            ::tcsetpgrp(0, job);
            int status = 0;
            while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
            }
            ::tcsetpgrp(0, ::getpgrp());
            ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);

    vt_ = vterm_new(rows_, columns_);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &PtyScreen::fromTerminal, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
}

PtyScreen::~PtyScreen() {
    if (!reaped_) {
        // Found before the kill: a parent that is gone has no children.
        const pid_t program = programPid();
        ::kill(pid_, SIGKILL);
        // A wrapped or job-control program is a different process from pid_ and would outlive its
        // parent's death.
        if (program > 0) ::kill(program, SIGKILL);
        int status = 0;
        // Waits without a time limit, as SIGKILL has just been sent, and leaves no zombie behind.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (master_ >= 0) ::close(master_);
    if (vt_) vterm_free(vt_);
    if (!workDir_.empty()) {
        std::error_code ignored;
        // The overload with an error code reports failure there instead of throwing, which matters
        // in a destructor.
        std::filesystem::remove_all(workDir_, ignored);
    }
}

void PtyScreen::fromTerminal(const char* bytes, std::size_t length, void* self) {
    // The emulator's answers (cursor position reports and the like) go back
    // to the program as a real terminal's would.
    auto* screen = static_cast<PtyScreen*>(self);
    if (screen->masterClosed_) return;
    [[maybe_unused]] const ssize_t written = ::write(screen->master_, bytes, length);
}

void PtyScreen::resize(int rows, int columns) {
    pump(milliseconds(0));
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vt_, rows, columns);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    // The kernel sends SIGWINCH to the terminal's foreground group.
    ::ioctl(master_, TIOCSWINSZ, &size);
}

void PtyScreen::send(std::string_view bytes) {
    std::size_t done = 0;
    const auto deadline = Clock::now() + options_.timeout;
    // The master does not block, so a full buffer gives EAGAIN. Pumping then reads the program's
    // output, which frees a program that is itself stuck writing and so not reading its input. At
    // the timeout or on another error the remaining bytes are dropped without a report, and it is
    // left to the caller's next wait to fail.
    while (done < bytes.size() && !masterClosed_ && Clock::now() < deadline) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR) break;
        else pump(milliseconds(5));
    }
}

namespace {

// The only child of `parent`, -1 when it has none.
pid_t onlyChild(pid_t parent) {
    // A failed lookup can be passed straight in again, so two lookups can be chained.
    if (parent <= 0) return -1;
    const std::string id = std::to_string(parent);
    // The kernel lists child ids separated by blanks, and atoi stops after the first. A process
    // that is gone has no such file, which reads as having no child.
    const std::string children = slurp("/proc/" + id + "/task/" + id + "/children");
    return children.empty() ? -1 : static_cast<pid_t>(std::atoi(children.c_str()));
}

}  // namespace

pid_t PtyScreen::programPid() const {
    // The job-control parent runs the job as its only child, and the
    // wrapping shell runs the program so.
    pid_t pid = options_.foregroundGroup ? onlyChild(pid_) : pid_;
    // With both options on, two steps are needed: from the session leader to the shell, then from
    // the shell to the program.
    if (options_.recordTerminalSettings) pid = onlyChild(pid);
    return pid;
}

bool PtyScreen::programStopped() const {
    const pid_t program = programPid();
    if (program <= 0) return false;
    // The state follows the command name in brackets: "pid (comm) T ...".
    const std::string stat = slurp("/proc/" + std::to_string(program) + "/stat");
    // The command name may itself hold a bracket, so the last one is the one that counts. The
    // state letter follows it after one blank, hence two places on.
    const std::size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'T';
}

namespace {

// The state letter of /proc/<pid>/stat, 0 when the process is gone.
char processState(pid_t pid) {
    const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() ? stat[end + 2] : 0;
}

}  // namespace

bool PtyScreen::fillUntilOutputBlocks(std::string_view keys, std::size_t total) {
    const pid_t program = programPid();
    if (program <= 0) return false;
    // However slowly a loaded machine (or a sanitizer) lets the program go.
    const auto deadline = Clock::now() + options_.timeout * 4;
    std::size_t sent = 0;
    while (sent < total && Clock::now() < deadline) {
        const ssize_t n = ::write(master_, keys.data(), keys.size());
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        // The terminal takes no more keys while the program sleeps: it
        // stopped reading them.
        if (processState(program) == 'S') break;
        ::poll(nullptr, 0, 5);
    }
    // Asleep twice in a row, with replies sent that its output cannot have
    // answered in full: it waits on that output.
    while (Clock::now() < deadline) {
        if (processState(program) == 'S') {
            ::poll(nullptr, 0, 50);
            if (processState(program) == 'S') return true;
        }
        ::poll(nullptr, 0, 5);
    }
    return false;
}

bool PtyScreen::programGoneWithin(milliseconds time) const {
    const pid_t program = programPid();
    const auto deadline = Clock::now() + time;
    for (;;) {
        const char state = program > 0 ? processState(program) : 0;
        if (state == 0 || state == 'Z') return true;
        if (Clock::now() > deadline) return false;
        ::poll(nullptr, 0, 10);
    }
}

void PtyScreen::sendSignal(int signal) {
    const pid_t program = programPid();
    if (program <= 0) {
        // Stopping here also keeps -1 away from kill, which would take it as every process it may
        // signal.
        ADD_FAILURE() << "the program is not running, so signal " << signal << " cannot be sent";
        return;
    }
    ::kill(program, signal);
}

void PtyScreen::pump(milliseconds wait) {
    // A time left that ran out between a caller's look at the clock and its
    // sum is negative, and poll takes a negative timeout as "wait forever".
    wait = std::max(wait, milliseconds(0));
    if (masterClosed_) {
        reap();
        if (!reaped_) {
            pollfd none{};
            ::poll(&none, 0, static_cast<int>(wait.count()));
        }
        return;
    }
    pollfd fd{master_, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(wait.count())) > 0) readWaiting();
    reap();
    if (reaped_ && !masterClosed_ && options_.terminalMayOutliveProgram && !readAfterExit_) {
        // What the program wrote is in the terminal's buffer by now.
        readWaiting();
        readAfterExit_ = true;
    }
}

void PtyScreen::readWaiting() {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) {
            output_.append(buffer, static_cast<std::size_t>(n));
            vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || errno != EAGAIN) masterClosed_ = true;  // EIO: every slave end is closed
        break;
    }
}

bool PtyScreen::ended() const { return reaped_ && (masterClosed_ || readAfterExit_); }

void PtyScreen::reap() {
    // The status can be collected only once. After that the process id may be reused, so it must
    // not be waited for again; waitStatus_ means something only once reaped_ is set.
    if (reaped_) return;
    if (::waitpid(pid_, &waitStatus_, WNOHANG) == pid_) reaped_ = true;
}

::testing::AssertionResult PtyScreen::waitFor(const std::function<bool()>& done, std::string_view what) {
    const auto deadline = Clock::now() + options_.timeout;
    for (;;) {
        pump(milliseconds(0));
        if (done()) return ::testing::AssertionSuccess();
        if (ended()) {
            return ::testing::AssertionFailure()
                   << "the program ended (status " << exitStatus() << ") before " << what << "\n"
                   << dump();
        }
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return ::testing::AssertionFailure()
                   << "timed out after " << options_.timeout.count() << " ms waiting for " << what << "\n"
                   << dump();
        }
        pump(std::min(left, milliseconds(20)));
    }
}

::testing::AssertionResult PtyScreen::waitForText(std::string_view text) {
    return waitFor([&] { return contains(text); }, "the text \"" + std::string(text) + "\"");
}

::testing::AssertionResult PtyScreen::waitForRow(int row, std::string_view text) {
    // rowText() drops trailing blanks, so the wanted text must lose them too, or a prompt ending
    // in a blank would never match.
    std::string_view want = text;
    while (!want.empty() && want.back() == ' ') want.remove_suffix(1);
    return waitFor([&] { return rowText(row) == want; },
                   "row " + std::to_string(row) + " to read \"" + std::string(text) + "\"");
}

::testing::AssertionResult PtyScreen::waitForCursor(int row, int column) {
    return waitFor([&] { return cursorRow() == row && cursorColumn() == column; },
                   "the cursor at row " + std::to_string(row) + ", column " + std::to_string(column));
}

::testing::AssertionResult PtyScreen::waitForExit() {
    return waitFor([&] { return ended(); }, "the program to end");
}

::testing::AssertionResult PtyScreen::stillRunningAfter(milliseconds time) {
    const auto until = Clock::now() + time;
    for (;;) {
        // One look at the clock for both the test and the time left.
        const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
        if (left.count() <= 0) break;
        // The time is spent pumping instead of sleeping, so the program is not held up by a full
        // terminal buffer and the screen stays current.
        pump(std::min(milliseconds(20), left));
        if (reaped_) {
            return ::testing::AssertionFailure()
                   << "the program ended (status " << exitStatus() << ") within " << time.count() << " ms\n"
                   << dump();
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult PtyScreen::answerKeyWait() {
    if (auto shown = waitForText("Hit any key to return to system"); !shown) return shown;
    // Keys typed during the pause are thrown away, so the key comes later.
    if (auto waiting = stillRunningAfter(milliseconds(1000)); !waiting) return waiting;
    // A loaded machine can hold the program back past that second, and its
    // pause then throws this key away too: the key goes again while the
    // terminal is still in the program's raw mode. Its echo is off there, so
    // a key that comes after the one it read shows nowhere; once the
    // terminal is handed back, no key goes, as one would be echoed on the
    // screen the test reads.
    return pressUntilExit("q", true);
}

::testing::AssertionResult PtyScreen::sendUntilExit(std::string_view keys) { return pressUntilExit(keys, false); }

::testing::AssertionResult PtyScreen::pressUntilExit(std::string_view keys, bool onlyUnechoed) {
    const auto deadline = Clock::now() + options_.timeout;
    for (;;) {
        send(keys);
        const auto again = std::min(deadline, Clock::now() + milliseconds(500));
        for (;;) {
            pump(milliseconds(0));
            if (ended()) return ::testing::AssertionSuccess();
            const auto left = std::chrono::duration_cast<milliseconds>(again - Clock::now());
            if (left.count() <= 0) break;
            pump(std::min(left, milliseconds(20)));
        }
        if (Clock::now() >= deadline || masterClosed_) break;
        // The master reads the settings of the program's side.
        termios settings{};
        if (onlyUnechoed && (::tcgetattr(master_, &settings) != 0 || (settings.c_lflag & (ECHO | ICANON)))) break;
    }
    return waitForExit();
}

Cell PtyScreen::cell(int row, int column) const {
    VTermScreenCell raw{};
    Cell result;
    if (vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw) == 0) return result;
    if (raw.chars[0] == 0) {
        result.text = ' ';
    } else {
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i]; ++i) text::appendUtf8(result.text, raw.chars[i]);
    }
    VTermColor fg = raw.fg, bg = raw.bg;
    if (raw.attrs.reverse) std::swap(fg, bg);
    result.foreground = dosColour(fg, !raw.attrs.reverse);
    result.background = dosColour(bg, raw.attrs.reverse);
    result.blink = raw.attrs.blink;
    const VTermScreenCellAttrs& a = raw.attrs;
    result.terminalDefault = VTERM_COLOR_IS_DEFAULT_FG(&raw.fg) && VTERM_COLOR_IS_DEFAULT_BG(&raw.bg) &&
                             !(a.bold || a.underline || a.italic || a.blink || a.reverse || a.strike || a.font);
    return result;
}

std::string PtyScreen::fullRow(int row) const {
    std::string text;
    for (int column = 1; column <= columns_; ++column) text += cell(row, column).text;
    return text;
}

std::string PtyScreen::rowText(int row) const {
    std::string text = fullRow(row);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

int PtyScreen::cursorRow() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

int PtyScreen::cursorColumn() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}

bool PtyScreen::contains(std::string_view text) const {
    for (int row = 1; row <= rows_; ++row) {
        if (fullRow(row).find(text) != std::string::npos) return true;
    }
    return false;
}

std::string PtyScreen::dump() const {
    std::ostringstream out;
    out << "screen (cursor at row " << cursorRow() << ", column " << cursorColumn() << "):\n";
    for (int row = 1; row <= rows_; ++row) {
        out << (row < 10 ? " " : "") << row << "|" << rowText(row) << "\n";
    }
    std::ostringstream colours;
    for (int row = 1; row <= rows_; ++row) {
        int column = 1;
        while (column <= columns_) {
            const Cell first = cell(row, column);
            int end = column;
            while (end < columns_) {
                const Cell next = cell(row, end + 1);
                if (next.foreground != first.foreground || next.background != first.background ||
                    next.blink != first.blink)
                    break;
                ++end;
            }
            if (first.foreground != 7 || first.background != 0 || first.blink) {
                colours << "  row " << row << ", columns " << column << "-" << end << ": " << first.foreground << " on "
                        << first.background << (first.blink ? " blinking" : "") << "\n";
            }
            column = end + 1;
        }
    }
    if (!colours.str().empty()) out << "cells not in 7 on 0:\n" << colours.str();
    return out.str();
}

::testing::AssertionResult PtyScreen::rowIs(int row, const std::vector<Span>& spans) const {
    int column = 1;
    int differences = 0;
    std::string wanted;
    std::ostringstream problems;
    auto check = [&](const std::string& want, int fg, int bg, bool blankTail) {
        wanted += want;
        const Cell got = cell(row, column);
        const bool ok = got.text == want && got.background == bg && (blankTail || got.foreground == fg) && !got.blink;
        if (!ok && ++differences <= 6) {
            problems << "  column " << column << ": want \"" << want << "\" "
                     << (blankTail ? "" : std::to_string(fg) + " ") << "on " << bg << ", got \"" << got.text << "\" "
                     << got.foreground << " on " << got.background << (got.blink ? " blinking" : "") << "\n";
        }
    };
    for (const Span& span : spans) {
        for (const std::string& c : characters(span.text)) {
            if (column > columns_) {
                problems << "  the expected text is longer than the row\n";
                break;
            }
            check(c, span.foreground, span.background, false);
            ++column;
        }
    }
    for (; column <= columns_; ++column) check(" ", 0, 0, true);
    if (differences == 0) return ::testing::AssertionSuccess();
    while (!wanted.empty() && wanted.back() == ' ') wanted.pop_back();
    return ::testing::AssertionFailure() << "row " << row << " differs in " << differences << " cells\n  want |"
                                         << wanted << "|\n  got  |" << rowText(row) << "|\n"
                                         << problems.str() << dump();
}

int PtyScreen::exitStatus() const {
    if (!reaped_) return -1;
    // The shell's own status is that of its last stty, so the program's is taken from the file. If
    // the shell died before writing it, the wait status is used instead.
    if (options_.recordTerminalSettings) {
        const std::string status = slurp(workDir_ + "/status");
        if (!status.empty()) return std::atoi(status.c_str());
    }
    if (WIFEXITED(waitStatus_)) return WEXITSTATUS(waitStatus_);
    // The same rule as a shell's: a program killed by SIGTERM (15) gives 143.
    if (WIFSIGNALED(waitStatus_)) return 128 + WTERMSIG(waitStatus_);
    return -1;
}

std::string PtyScreen::settingsBefore() const { return slurp(workDir_ + "/before"); }
// Written after the program has ended, so it is complete only once waitForExit() has succeeded;
// the earlier settings can be read while the program runs.
std::string PtyScreen::settingsAfter() const { return slurp(workDir_ + "/after"); }

std::string PtyScreen::currentSettings() const {
    const char* slave = ::ptsname(master_);
    if (!slave) return {};
    // stty reports on the terminal that is its standard input, so the slave end is opened there.
    // The output has the same form as the saved strings and can be compared with them.
    const std::string command = std::string("stty -g < ") + slave;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
    ::pclose(pipe);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

}  // namespace marvane::testing
