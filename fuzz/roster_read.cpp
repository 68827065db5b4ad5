// RosterFile::read on a roster file holding arbitrary bytes.
//
// The line model predicts the outcome. A file whose last entry lacks its
// number line must end in the fatal stop "Input past end of file"; such a
// run goes to a child process. A child costs as much as a hundred runs in
// process, so only one such file in eight does; the others get a number line
// added (files where a Ctrl-Z keeps that from helping are left out) and are
// read in process like every other file, which must give the
// model's roster: at most ten names, each the name line of its entry.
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
    std::string data(reinterpret_cast<const char*>(bytes), size);
    Expected expected = predict(data);
    if (expected.fatal && !fuzz::sampled(data, 8)) {
        data += "\r\n1\r\n";
        expected = predict(data);
        if (expected.fatal) return 0;  // a Ctrl-Z before the end: left to the sample
    }
    fuzz::writeWholeFile(fileName, data);

    if (expected.fatal) {
        fuzz::ChildEnd end = fuzz::runInChild([] { RosterFile::read(fileName); });
        fuzz::expectFatalStop(end, "Input past end of file");
        return 0;
    }

    const Roster roster = RosterFile::read(fileName);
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
    file::open(1, fileName, FileMode::input);
    file::close(1);
    return 0;
}
