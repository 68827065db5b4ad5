// Helpers shared by the fuzz targets: a scratch directory, property checks
// that stop the fuzzer with the failing input, a child process for the runs
// that end in a fatal stop, and a model of the file layer's line rule.
//
// The operations under test end the process on failure (FatalStop calls
// exit). Inside a fuzz target an exit is a crash, so a target either knows
// from its model that an input is safe and runs it in process, where
// coverage guides the fuzzer, or runs it in a forked child and checks how
// the child ended: exit status 1 and the expected message is a pass.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace marvane::fuzz {

// Shows what broke and crashes, so that libFuzzer keeps the input.
[[noreturn]] inline void propertyFailed(const char* property, std::string_view detail = {}) {
    std::fprintf(stderr, "\n==== property failed: %s\n", property);
    if (!detail.empty()) std::fprintf(stderr, "==== %.*s\n", int(detail.size()), detail.data());
    std::fflush(stderr);
    std::abort();
}

#define FUZZ_CHECK(condition, detail)                                     \
    do {                                                                  \
        if (!(condition)) ::marvane::fuzz::propertyFailed(#condition, detail); \
    } while (0)

// Bytes as C-style escapes, for failure reports.
inline std::string shown(std::string_view bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c >= 32 && c < 127 && c != '"' && c != '\\') {
            out += char(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out + "\"";
}

// A fresh directory under $TMPDIR (or /tmp) for the whole fuzzing run,
// removed at exit (and by tools/fuzz.sh after a crash). Targets make it in
// LLVMFuzzerInitialize, before any child process could. The targets
// name their files by absolute paths in it and never change the current
// directory, so that saved inputs given by relative paths still load.
inline const std::string& scratchDirectory() {
    // Never destroyed: the exit handler below still needs it.
    static const std::string* const path = [] {
        const char* tmp = std::getenv("TMPDIR");
        auto made = new std::string(std::string(tmp && *tmp ? tmp : "/tmp") + "/marvane-fuzz-XXXXXX");
        if (!::mkdtemp(made->data())) propertyFailed("mkdtemp", std::strerror(errno));
        // Children end with _exit, so only the fuzzer itself removes it.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratchDirectory(), ignored);
        });
        return made;
    }();
    return *path;
}

inline std::string scratchPath(std::string_view name) { return scratchDirectory() + "/" + std::string(name); }

inline void writeWholeFile(const std::string& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) propertyFailed("open for writing", path);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) propertyFailed("write", path);
        done += std::size_t(n);
    }
    ::close(fd);
}

// A pipe whose read end holds `bytes` and then the end of input. The bytes
// must fit in the pipe's buffer (64 KiB on Linux); callers keep inputs
// smaller than that.
inline int pipeHolding(std::string_view bytes) {
    int fds[2];
    if (::pipe(fds) != 0) propertyFailed("pipe", std::strerror(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fds[1], bytes.data() + done, bytes.size() - done);
        if (n <= 0) propertyFailed("write to pipe", std::strerror(errno));
        done += std::size_t(n);
    }
    ::close(fds[1]);
    return fds[0];
}
inline constexpr std::size_t pipeLimit = 32 * 1024;

// A child process costs a few milliseconds, a hundred in-process runs; the
// targets send only a sample of their inputs to one, picked by this hash so
// that a saved input takes the same path again.
inline bool sampled(std::string_view data, unsigned oneIn) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : data) h = (h ^ c) * 16777619u;
    return h % oneIn == 0;
}

// How a forked child ended.
struct ChildEnd {
    enum Kind {
        returned,  // the body came back
        exited,    // the body called exit(); `status` is its argument
        crashed,   // a signal, a sanitizer report, or anything unexpected
    } kind = crashed;
    int status = 0;
    std::string output;  // what the child wrote to its standard output
};

namespace detail {
// Runs first among the exit handlers (it is registered last), so it sees
// the status that exit() was given and ends the child before libFuzzer's own
// handler can report the exit as a crash of the fuzz target.
inline void childExitHandler(int status, void*) {
    std::fflush(nullptr);
    ::_exit(100 + (status & 0x7f));
}
}  // namespace detail

// Runs `body` in a forked child whose standard output goes to a pipe (and
// standard input comes from /dev/null, so that no fatal stop waits for a
// key). Coverage inside the child does not reach the fuzzer.
template <typename Body>
ChildEnd runInChild(Body body) {
    int out[2];
    if (::pipe(out) != 0) propertyFailed("pipe", std::strerror(errno));
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) propertyFailed("fork", std::strerror(errno));
    if (pid == 0) {
        ::close(out[0]);
        ::dup2(out[1], 1);
        ::close(out[1]);
        int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::close(null);
        ::on_exit(detail::childExitHandler, nullptr);
        body();
        std::fflush(nullptr);
        ::_exit(0);
    }
    ::close(out[1]);
    ChildEnd end;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n > 0) {
            end.output.append(buf, std::size_t(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        end.kind = ChildEnd::returned;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) >= 100) {
        end.kind = ChildEnd::exited;
        end.status = WEXITSTATUS(status) - 100;
    } else {
        end.kind = ChildEnd::crashed;
        end.status = status;
    }
    return end;
}

// Checks that a child ended through the fatal stop with `message`: exit
// status 1 and a report line that begins with the message.
inline void expectFatalStop(const ChildEnd& end, std::string_view message) {
    if (end.kind == ChildEnd::crashed) propertyFailed("child crashed (see the report above)");
    FUZZ_CHECK(end.kind == ChildEnd::exited, "the fatal stop did not happen: " + shown(end.output));
    FUZZ_CHECK(end.status == 1, "exit status " + std::to_string(end.status));
    std::string expected = "\n" + std::string(message) + " in module ";
    FUZZ_CHECK(end.output.find(expected) != std::string::npos,
               "expected " + shown(expected) + " in " + shown(end.output));
}

// The file layer's line rule, written from its description and kept apart
// from the real reader so that the two can be compared.
//
// A line ends at a CR (an LF straight after it belongs to the line end), at
// the end of the data or before a Ctrl-Z. An LF not straight after such a
// CR stays in the text; a CR straight after a kept LF stays too. Zero bytes
// are left out; "straight after" means the next byte of the file, so a zero
// byte between an LF and a CR separates them.
class LineModel {
public:
    explicit LineModel(std::string_view data) : data_(data) {}

    bool atEnd() {
        if (pos_ >= data_.size() || data_[pos_] == '\x1a') ended_ = true;
        return ended_;
    }

    // Only when !atEnd().
    std::string readLine() {
        std::string text;
        bool afterKeptLf = false;
        while (pos_ < data_.size()) {
            char c = data_[pos_];
            if (c == '\x1a') break;
            ++pos_;
            if (c == '\r' && !afterKeptLf) {
                if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
                return text;
            }
            afterKeptLf = c == '\n';
            if (c != '\0') text += c;
        }
        return text;
    }

    // Every line up to the end.
    std::vector<std::string> allLines() {
        std::vector<std::string> lines;
        while (!atEnd()) lines.push_back(readLine());
        return lines;
    }

private:
    std::string_view data_;
    std::size_t pos_ = 0;
    bool ended_ = false;
};

}  // namespace marvane::fuzz
