// The presence test on real files: which rosters count as present, what it
// leaves on the disk, and the channels it uses.
#include "roster/presence.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/failure_report.h"
#include "tests/support/temp_dir.h"

namespace marvane {
namespace {

using testing::fileExists;
using testing::readFile;
using testing::ScopedChdir;
using testing::ScopedTempDir;
using testing::writeFile;

class Presence : public ::testing::Test {
protected:
    ScopedTempDir dir;
    ScopedChdir inDir{dir.path()};
    FileChannels files;
};

TEST_F(Presence, ARosterWithContentIsPresentAndKept) {
    struct Row {
        const char* name;
        const char* hostName;                // the file on the host
        std::optional<std::string> content;  // nullopt: no file
        bool present;
    };
    const Row rows[] = {
        {"no roster", "MARVANE.DAT", std::nullopt, false},
        {"an empty roster", "MARVANE.DAT", "", false},
        {"Ctrl-Z as the first byte", "MARVANE.DAT",
         "\x1A"
         "Alice\r\n1\r\n",
         false},
        {"one entry", "MARVANE.DAT", "Alice\r\n1\r\n", true},
        {"any first byte", "MARVANE.DAT", "\r", true},
        {"found without regard to case", "marvane.dat", "Alice\r\n1\r\n", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string file = dir / row.hostName;
        if (row.content) writeFile(file, *row.content);
        EXPECT_EQ(PresenceTest(files), row.present);
        if (row.present) {
            EXPECT_EQ(readFile(file), *row.content) << "a present roster changed";
        } else {
            EXPECT_FALSE(fileExists(file)) << "an absent roster left a file behind";
            EXPECT_FALSE(fileExists(dir / "MARVANE.DAT"));
        }
        // Both channels are free again.
        files.open(5, "OTHER.DAT", FileMode::output);
        files.open(6, "OTHER.DAT", FileMode::input);
        files.closeAll();
        std::filesystem::remove(file);
    }
}

TEST_F(Presence, AReadOnlyRosterIsRefusedOnTheCreateChannel) {
    writeFile(dir / "MARVANE.DAT", "Alice\r\n1\r\n");
    // Mode 0444 on POSIX; the read-only attribute on Windows.
    std::filesystem::permissions(dir / "MARVANE.DAT", std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::group_read |
                                                          std::filesystem::perms::others_read);
    // The address ends in the host's own code: EACCES, or ERROR_ACCESS_DENIED.
#ifdef _WIN32
    EXPECT_FAILURE(PresenceTest(files), "Path/File access error in module FILE     at address 0005:0005");
#else
    EXPECT_FAILURE(PresenceTest(files), "Path/File access error in module FILE     at address 0005:000D");
#endif
    EXPECT_EQ(readFile(dir / "MARVANE.DAT"), "Alice\r\n1\r\n");
}

}  // namespace
}  // namespace marvane
