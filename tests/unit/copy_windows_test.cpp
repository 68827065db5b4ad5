// The bulk window copy against the loop it stands for: one readBlock and one
// writeBlock of four bytes per byte position.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/fatal_stop.h"
#include "platform/file.h"
#include "tests/support/fixtures.h"
#include "tests/support/temp_dir.h"

namespace marvane {
namespace {

using testing::patternBytes;
using testing::readFile;
using testing::ScopedChdir;
using testing::ScopedTempDir;
using testing::writeFile;

// Runs the same copy twice from identical starting files, once through windowLoop and once through
// file::copyWindows, and compares what is left: the target's bytes and the at-end states of both
// channels. copyWith carries each run on channels 1 and 2 in the current directory, so a test has
// to enter its temporary directory first. The first run changes the target, which is therefore
// written again before the second.
struct Outcome {
    std::string target;
    bool sourceAtEnd;
    bool targetAtEnd;
};

// Opens SOURCE.BIN and TARGET.BIN, leaves the target's at-end state set (a
// short read past its end) so that a write is seen to clear it, copies.
template <typename Copy>
Outcome copyWith(Copy copy) {
    file::open(1, "SOURCE.BIN", FileMode::binary);
    file::open(2, "TARGET.BIN", FileMode::binary);
    file::readBlock(2, 1LL << 30, 4);
    copy();
    // The at-end states are taken while the channels are open, the target's bytes after the close
    // has written out what was buffered.
    Outcome outcome{"", file::atEnd(1), file::atEnd(2)};
    file::close(1);
    file::close(2);
    outcome.target = readFile("TARGET.BIN");
    return outcome;
}

void windowLoop() {
    for (long long position = 1;; ++position) {
        const std::string window = file::readBlock(1, position, 4);
        // A short read ends the loop before its window is written: a 5-byte source gives windows
        // at 1 and 2 and none at 3, a source under four bytes none.
        if (file::atEnd(1)) break;
        file::writeBlock(2, position, window);
    }
}

TEST(CopyWindows, SameResultAsTheWindowLoop) {
    ScopedTempDir dir;
    ScopedChdir inDir(dir.path());
    const std::size_t sizes[][2] = {
        {0, 0},      {1, 10},     {3, 10},       {4, 0},          {4, 10},         {5, 3},
        {100, 1000}, {1000, 100}, {65535, 1},    {65536, 70000},  {65537, 0},      {262143, 5},
        {262144, 0}, {262145, 9}, {300000, 500}, {700001, 800000},
    };
    for (const auto& [sourceSize, targetSize] : sizes) {
        SCOPED_TRACE("source " + std::to_string(sourceSize) + ", target " + std::to_string(targetSize));
        const std::string source = patternBytes(sourceSize, 'a');
        writeFile(dir / "SOURCE.BIN", source);
        writeFile(dir / "TARGET.BIN", patternBytes(targetSize, 'Z'));
        const Outcome byLoop = copyWith(windowLoop);
        writeFile(dir / "TARGET.BIN", patternBytes(targetSize, 'Z'));
        const Outcome byBulk = copyWith([] { file::copyWindows(1, 2, 4); });
        EXPECT_TRUE(byBulk.target == byLoop.target) << "sizes " << byBulk.target.size() << " and "
                                                    << byLoop.target.size();
        EXPECT_EQ(byBulk.sourceAtEnd, byLoop.sourceAtEnd);
        EXPECT_EQ(byBulk.targetAtEnd, byLoop.targetAtEnd);
        EXPECT_EQ(readFile(dir / "SOURCE.BIN"), source);
    }
}

TEST(CopyWindows, ReadOnlyTargetFailsOnlyWhenSomethingIsWritten) {
    ScopedTempDir dir;
    ScopedChdir inDir(dir.path());
    writeFile(dir / "TARGET.BIN", "OLD");
    ::chmod((dir / "TARGET.BIN").c_str(), 0444);

    writeFile(dir / "SOURCE.BIN", "abc");
    const Outcome shortSource = copyWith([] { file::copyWindows(1, 2, 4); });
    EXPECT_EQ(shortSource.target, "OLD");

    writeFile(dir / "SOURCE.BIN", "abcdef");
    // Six bytes hold three full windows, so a write is attempted here; the stop ends just the
    // child process of the death test.
    EXPECT_EXIT(copyWith([] { file::copyWindows(1, 2, 4); }), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(readFile(dir / "TARGET.BIN"), "OLD");
}

}  // namespace
}  // namespace marvane
