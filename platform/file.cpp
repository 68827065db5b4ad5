// STUB: replaced by the file-layer work.
#include "platform/file.h"

#include "platform/fatal_stop.h"

namespace marvane::file {
void open(FileChannel, std::string_view, FileMode, Creation) { FatalStop(Failure::deviceIOError); }
void close(FileChannel) {}
void closeAll() {}
bool atEnd(FileChannel) { return true; }
std::string readLine(FileChannel) { FatalStop(Failure::inputPastEndOfFile); }
void writeLine(FileChannel, std::string_view) {}
std::string readBlock(FileChannel, long long, std::size_t count, std::size_t* got) {
    if (got) *got = 0;
    return std::string(count, '\0');
}
void writeBlock(FileChannel, long long, std::string_view) {}
void remove(std::string_view) {}
}  // namespace marvane::file
