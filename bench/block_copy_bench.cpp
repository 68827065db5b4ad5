// Copies a file the way the hand-off copies a template: four bytes read at
// position p on one binary channel and written at p on another, for
// p = 1, 2, 3, ... until a read comes up short.
//     block_copy_bench SOURCE TARGET
#include <cstdio>

#include "platform/fatal_stop.h"
#include "platform/file.h"

int main(int argc, char** argv) {
    using namespace marvane;
    if (argc != 3) {
        std::fprintf(stderr, "usage: block_copy_bench SOURCE TARGET\n");
        return 2;
    }
    constexpr FileChannel source = 1;
    constexpr FileChannel target = 2;
    file::open(source, argv[1], FileMode::binary, Creation::refused);
    file::open(target, argv[2], FileMode::binary);
    for (long long position = 1;; ++position) {
        const std::string window = file::readBlock(source, position, 4);
        if (file::atEnd(source)) break;
        file::writeBlock(target, position, window);
    }
    endRun();
}
