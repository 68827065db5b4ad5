// Copies a file the way the hand-off copies a template: four-byte windows,
// one per byte position, from one binary channel to another.
//     block_copy_bench [--loop] SOURCE TARGET
// By default through file::copyWindows, as the hand-off does; with --loop
// through one readBlock, atEnd and writeBlock per byte position.
#include <cstdio>
#include <cstring>

#include "platform/fatal_stop.h"
#include "platform/file.h"

int main(int argc, char** argv) {
    using namespace marvane;
    const bool loop = argc == 4 && std::strcmp(argv[1], "--loop") == 0;
    if (argc != 3 && !loop) {
        std::fprintf(stderr, "usage: block_copy_bench [--loop] SOURCE TARGET\n");
        return 2;
    }
    constexpr FileChannel source = 1;
    constexpr FileChannel target = 2;
    file::open(source, argv[argc - 2], FileMode::binary, Creation::refused);
    file::open(target, argv[argc - 1], FileMode::binary);
    if (loop) {
        for (long long position = 1;; ++position) {
            const std::string window = file::readBlock(source, position, 4);
            if (file::atEnd(source)) break;
            file::writeBlock(target, position, window);
        }
    } else {
        file::copyWindows(source, target, 4);
    }
    endRun();
}
