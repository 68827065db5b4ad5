// RosterFile::read on a roster file holding arbitrary bytes.
//
// The line model predicts the outcome. A file whose last entry lacks its
// number line must end in the failure "Input past end of file"; every other
// file must give the model's roster: at most ten names, each the name line
// of its entry.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "roster/roster_file.h"

using namespace marvane;
using marvane::fuzz::shown;

namespace {

struct Expected {
    Roster roster;
    bool fatal = false;  // the number line of the last entry is missing
};

// The reader's steps, on the line model: the end is looked for only before
// a name line.
Expected predict(std::string_view data) {
    Expected e;
    fuzz::LineModel lines(data);
    for (int k = 0; k < Roster::capacity; ++k) {
        if (lines.atEnd()) break;
        e.roster.names[k] = lines.readLine();
        if (lines.atEnd()) {
            e.fatal = true;
            break;
        }
        lines.readLine();
        ++e.roster.count;
    }
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::scratchDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static const std::string fileName = fuzz::scratchPath("MARVANE.DAT");
    const std::string data(reinterpret_cast<const char*>(bytes), size);
    const Expected expected = predict(data);
    fuzz::writeWholeFile(fileName, data);
    FileChannels files;

    if (expected.fatal) {
        fuzz::expectFailure(fuzz::runCatching([&] { RosterFile::read(files, fileName); }), "Input past end of file");
        return 0;
    }

    const Roster roster = RosterFile::read(files, fileName);
    FUZZ_CHECK(roster.count >= 0 && roster.count <= Roster::capacity, "count " + std::to_string(roster.count));
    FUZZ_CHECK(roster.count == expected.roster.count,
               "count " + std::to_string(roster.count) + ", the model says " + std::to_string(expected.roster.count));
    for (int k = 0; k < roster.count; ++k) {
        const std::string& name = roster.names[k];
        FUZZ_CHECK(name.find('\0') == std::string::npos, "zero byte in name " + shown(name));
        FUZZ_CHECK(name == expected.roster.names[k], "name " + std::to_string(k + 1) + " is " + shown(name) +
                                                         ", the model says " + shown(expected.roster.names[k]));
    }
    // The reader closed channel 1: opening it again must work.
    files.open(1, fileName, FileMode::input);
    files.close(1);
    return 0;
}
