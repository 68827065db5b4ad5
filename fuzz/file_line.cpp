// The channel line read (files.readLine, files.atEnd) on a file holding
// arbitrary bytes.
//
// Properties: no line holds a zero byte or a CR that would have ended it;
// the lines equal those of the line model, so the lines and their line ends
// account for the whole input up to the first Ctrl-Z; atEnd stays true once
// true; a read past the end is the fatal stop "Input past end of file".
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/file_channels.h"
#include "fuzz/fuzz_support.h"

using namespace marvane;
using marvane::fuzz::shown;

namespace {

constexpr FileChannel channel = 1;

// Every CR in a line must sit straight after an LF of the line (the only CR
// the rule keeps); a line never holds a zero byte.
void checkLineShape(const std::string& line) {
    FUZZ_CHECK(line.find('\0') == std::string::npos, "zero byte in line " + shown(line));
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\r') {
            FUZZ_CHECK(i > 0 && line[i - 1] == '\n', "line-ending CR kept in " + shown(line));
        }
    }
}

// What the lines say about the input: each line is the input's next bytes
// with zero bytes left out, followed by a CR (and maybe an LF) unless the
// input ends or a Ctrl-Z comes.
std::size_t consumedBy(std::string_view data, const std::vector<std::string>& lines) {
    std::size_t pos = 0;
    for (const std::string& line : lines) {
        std::size_t k = 0;
        while (pos < data.size() && k < line.size()) {
            if (data[pos] == '\0') {
                ++pos;
                continue;
            }
            FUZZ_CHECK(data[pos] == line[k], "line does not match the input at byte " + std::to_string(pos));
            ++pos;
            ++k;
        }
        FUZZ_CHECK(k == line.size(), "line runs past the input: " + shown(line));
        while (pos < data.size() && data[pos] == '\0') ++pos;
        if (pos < data.size() && data[pos] == '\r') {
            ++pos;
            if (pos < data.size() && data[pos] == '\n') ++pos;
        } else {
            FUZZ_CHECK(pos == data.size() || data[pos] == '\x1a',
                       "line ended without CR at byte " + std::to_string(pos));
        }
    }
    return pos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::scratchDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static const std::string fileName = fuzz::scratchPath("LINES.TXT");
    const std::string_view data(reinterpret_cast<const char*>(bytes), size);
    fuzz::writeWholeFile(fileName, data);

    FileChannels files;
    files.open(channel, fileName, FileMode::input);
    std::vector<std::string> lines;
    while (!files.atEnd(channel)) {
        lines.push_back(files.readLine(channel));
        FUZZ_CHECK(lines.size() <= size, "more lines than input bytes");
    }
    FUZZ_CHECK(files.atEnd(channel), "atEnd became false again");
    files.close(channel);

    for (const std::string& line : lines) checkLineShape(line);

    // Up to the first Ctrl-Z (or the end), the input is accounted for.
    const std::size_t ctrlZ = std::min(data.find('\x1a'), data.size());
    const std::size_t consumed = consumedBy(data, lines);
    FUZZ_CHECK(consumed == ctrlZ,
               "lines stop at byte " + std::to_string(consumed) + ", the data at " + std::to_string(ctrlZ));

    fuzz::LineModel model(data);
    const std::vector<std::string> expected = model.allLines();
    FUZZ_CHECK(lines.size() == expected.size(),
               std::to_string(lines.size()) + " lines, the model has " + std::to_string(expected.size()));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        FUZZ_CHECK(lines[i] == expected[i], "line " + std::to_string(i + 1) + " is " + shown(lines[i]) +
                                                ", the model says " + shown(expected[i]));
    }

    // A read past the end is the failure "Input past end of file".
    files.open(channel, fileName, FileMode::input);
    while (!files.atEnd(channel)) files.readLine(channel);
    fuzz::expectFailure(fuzz::runCatching([&] { files.readLine(channel); }), "Input past end of file");
    files.close(channel);
    return 0;
}
