// The console's line input (Console::readLine, Console::readField) on
// arbitrary key bytes from a redirected standard input.
//
// The first input byte picks the options: bit 0 readField instead of
// readLine, bit 1 UTF-8 instead of code page 437, bits 5 to 7 all clear: a
// raw run (below). The rest are the keys.
//
// Otherwise Ctrl-C bytes are taken out of the keys and a run of CRs is put
// after them, so no read reaches the end of the input: a fatal stop there is
// a failure. Properties: a line holds at most 255 characters and never a
// CR, an LF or a Ctrl-C; a line of plain characters comes back as typed;
// after Enter the output is at the start of a row; readField returns what
// readLine and parseField give for the first reply that holds one field, and
// says "Redo from start" once for every reply before it.
//
// A raw run takes the keys as they are and reads until the input ends: it
// must end with a break after "*Break*" when the keys hold a Ctrl-C, else
// with the failure "Input past end of file".
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/console.h"
#include "fuzz/fuzz_support.h"

using namespace marvane;
using marvane::fuzz::shown;

namespace {

constexpr std::string_view prompt = "P> ";
constexpr std::string_view redo = "\nRedo from start\n";
constexpr char ctrlC = 3;
constexpr std::size_t enterKeys = 16;  // more than any editing key sequence swallows

// Console output goes to a scratch file, read back after the run.
class Output {
public:
    Output() {
        static const std::string path = fuzz::scratchPath("CONSOLE.OUT");
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        if (fd_ < 0) fuzz::propertyFailed("open console.out");
    }
    ~Output() { ::close(fd_); }
    int fd() const { return fd_; }
    std::string text() const {
        std::string out;
        char buf[4096];
        for (off_t at = 0;;) {
            ssize_t n = ::pread(fd_, buf, sizeof buf, at);
            if (n <= 0) break;
            out.append(buf, std::size_t(n));
            at += n;
        }
        return out;
    }

private:
    int fd_ = -1;
};

class Keys {
public:
    explicit Keys(std::string_view bytes) : fd_(fuzz::pipeHolding(bytes)) {}
    ~Keys() { ::close(fd_); }
    int fd() const { return fd_; }

private:
    int fd_;
};

// The replies the keys make, split where a line ends: at a CR (an LF right
// after it is skipped) or a lone LF.
std::vector<std::string_view> replies(std::string_view keys) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] != '\r' && keys[i] != '\n') continue;
        out.push_back(keys.substr(start, i - start));
        if (keys[i] == '\r' && i + 1 < keys.size() && keys[i + 1] == '\n') ++i;
        start = i + 1;
    }
    return out;
}

// A reply of printable characters and tabs only (no editing key, no escape, no byte
// that starts a UTF-8 sequence when the keys are UTF-8): typed as it is.
// Not UTF-8: code page 437 itself, whose bytes 128-255 are characters.
std::shared_ptr<marvane::text::Charset> charsetFor(bool utf8) {
    if (utf8) return std::make_shared<marvane::text::Utf8Charset>();
    return std::make_shared<marvane::text::Cp437Charset>();
}

bool plain(std::string_view reply, bool utf8) {
    return std::all_of(reply.begin(), reply.end(), [utf8](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c == 9 || (c >= 32 && c < 127) || (!utf8 && c >= 128);
    });
}

void checkLine(const std::string& line, std::string_view reply, bool utf8) {
    FUZZ_CHECK(line.size() <= Console::maxLineLength, std::to_string(line.size()) + " characters in a line");
    FUZZ_CHECK(line.find_first_of("\r\n\x03") == std::string::npos, "CR, LF or Ctrl-C in " + shown(line));
    if (plain(reply, utf8)) {
        const std::string_view typed = reply.substr(0, Console::maxLineLength);
        FUZZ_CHECK(line == typed, "typed " + shown(reply) + ", got " + shown(line));
    }
}

void runReadLine(std::string_view keys, bool utf8) {
    const std::vector<std::string_view> typed = replies(keys);
    Keys in(keys);
    Output out;
    Console console(ConsoleIo{.in = in.fd(), .out = out.fd(), .charset = charsetFor(utf8)});
    // Every reply of the fuzzer's keys, and one of the added Enter keys.
    const std::size_t count = std::min(typed.size() - (enterKeys - 1), std::size_t(64));
    for (std::size_t i = 0; i < count; ++i) {
        const std::string line = console.readLine(prompt);
        checkLine(line, typed[i], utf8);
        FUZZ_CHECK(console.column() == 1, "after Enter the cursor is at column " + std::to_string(console.column()));
        const std::string text = out.text();
        FUZZ_CHECK(!text.empty() && text.back() == '\n', "the reply's line end is missing: " + shown(text));
    }
}

void runReadField(std::string_view keys, bool utf8) {
    const std::vector<std::string_view> typed = replies(keys);

    // What readField should do, from readLine and parseField.
    std::size_t redos = 0;
    std::string expected;
    {
        Keys in(keys);
        Output out;
        Console lines(ConsoleIo{.in = in.fd(), .out = out.fd(), .charset = charsetFor(utf8)});
        for (std::size_t i = 0;; ++i) {
            FUZZ_CHECK(i < typed.size(), "more replies read than typed");
            const std::string line = lines.readLine(prompt);
            checkLine(line, typed[i], utf8);
            const FieldResult field = parseField(line);
            if (field.single) {
                expected = field.field;
                break;
            }
            ++redos;
        }
    }

    Keys in(keys);
    Output out;
    Console console(ConsoleIo{.in = in.fd(), .out = out.fd(), .charset = charsetFor(utf8)});
    const std::string field = console.readField(prompt);
    FUZZ_CHECK(field == expected, "readField gives " + shown(field) + ", readLine and parseField " + shown(expected));
    FUZZ_CHECK(field.size() <= Console::maxLineLength, "field too long");

    const std::string text = out.text();
    std::size_t seen = 0;
    const std::string again = std::string(redo) + std::string(prompt);
    for (std::size_t at = text.find(again); at != std::string::npos; at = text.find(again, at + 1)) ++seen;
    FUZZ_CHECK(seen == redos, std::to_string(seen) + " times \"Redo from start\" for " + std::to_string(redos) +
                                  " replies of several fields: " + shown(text));
}

void runRaw(std::string_view keys, bool field, bool utf8) {
    const bool breaks = keys.find(ctrlC) != std::string_view::npos;
    Keys in(keys);
    Output out;
    const fuzz::RunEnding end = fuzz::runCatching([&] {
        Console console(ConsoleIo{.in = in.fd(), .out = out.fd(), .charset = charsetFor(utf8)});
        for (;;) {
            if (field) {
                console.readField(prompt);
            } else {
                console.readLine(prompt);
            }
        }
    });
    if (breaks) {
        FUZZ_CHECK(end.kind == fuzz::RunEnding::broke, "a Ctrl-C did not break the run: " + shown(out.text()));
        // The message may wrap at column 80 like any other text.
        std::string unwrapped = out.text();
        unwrapped.erase(std::remove(unwrapped.begin(), unwrapped.end(), '\n'), unwrapped.end());
        // Nothing comes after it.
        FUZZ_CHECK(unwrapped.ends_with("*Break*"), "the output does not end in \"*Break*\": " + shown(out.text()));
    } else {
        fuzz::expectFailure(end, "Input past end of file");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::scratchDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0 || size > fuzz::pipeLimit) return 0;
    const std::uint8_t options = bytes[0];
    const bool field = options & 1;
    const bool utf8 = options & 2;
    std::string keys(reinterpret_cast<const char*>(bytes + 1), size - 1);
    const bool raw = (options >> 5) == 0;

    if (raw) {
        runRaw(keys, field, utf8);
        return 0;
    }
    keys.erase(std::remove(keys.begin(), keys.end(), ctrlC), keys.end());
    keys.append(enterKeys, '\r');
    if (field) {
        runReadField(keys, utf8);
    } else {
        runReadLine(keys, utf8);
    }
    return 0;
}
