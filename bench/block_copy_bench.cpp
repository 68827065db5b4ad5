// Copies a file the way the hand-off copies a template: four-byte windows,
// one per byte position, from one binary channel to another, through
// FileChannels::copyWindows.
//     block_copy_bench SOURCE TARGET
// The window loop that the copy stands for is a test's reference
// (dos/tests/file_channels_test-posix.cpp), not a program of its own.
#include <cstdio>

#include "dos/failure.h"
#include "dos/file_channels.h"

int main(int argc, char** argv) {
    using namespace marvane;
    if (argc != 3) {
        std::fprintf(stderr, "usage: block_copy_bench SOURCE TARGET\n");
        return 2;
    }
    constexpr FileChannel source = 1;
    constexpr FileChannel target = 2;
    try {
        FileChannels files;
        files.open(source, argv[1], FileMode::binary, Creation::refused);
        files.open(target, argv[2], FileMode::binary);
        files.copyWindows(source, target, 4);
        files.closeAll();
    } catch (const RunFailure& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    return 0;
}
