// Helpers shared by the fuzz targets: a scratch directory, property checks
// that stop the fuzzer with the failing input, catching the failure a run
// ends with, and a model of the file layer's line rule.
//
// The operations under test throw their failures (RunFailure, RunBreak), so
// every input runs in process, where coverage guides the fuzzer, and a
// target checks which failure came.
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
#include <system_error>
#include <vector>

#include "dos/failure.h"

namespace marvane::fuzz {

// Shows what broke and crashes, so that libFuzzer keeps the input.
[[noreturn]] inline void propertyFailed(const char* property, std::string_view detail = {}) {
    std::fprintf(stderr, "\n==== property failed: %s\n", property);
    if (!detail.empty()) std::fprintf(stderr, "==== %.*s\n", int(detail.size()), detail.data());
    std::fflush(stderr);
    std::abort();
}

#define FUZZ_CHECK(condition, detail)                                          \
    do {                                                                       \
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

// How a run that may fail ended.
struct RunEnding {
    enum Kind {
        returned,  // the body came back
        failed,    // it threw RunFailure; `report` is its report line
        broke,     // it threw RunBreak
    } kind = returned;
    std::string report;
};

template <typename Body>
RunEnding runCatching(Body body) {
    try {
        body();
    } catch (const RunFailure& failure) {
        return {RunEnding::failed, failure.report()};
    } catch (const RunBreak&) {
        return {RunEnding::broke, {}};
    }
    return {};
}

// Checks that a run ended with the failure `message`.
inline void expectFailure(const RunEnding& end, std::string_view message) {
    FUZZ_CHECK(end.kind == RunEnding::failed, "the failure did not happen");
    const std::string expected = std::string(message) + " in module ";
    FUZZ_CHECK(end.report.starts_with(expected), "expected " + shown(expected) + " in " + shown(end.report));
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
