#include "app/presence_test.h"

#include "platform/file.h"

namespace marvane {

namespace {
constexpr FileChannel creating = 5;
constexpr FileChannel probing = 6;
}  // namespace

bool PresenceTest(std::string_view rosterFile) {
    file::close(creating);
    file::close(probing);
    // The append open creates a missing file without touching an existing
    // one, so the input open that follows cannot fail for a missing file.
    file::open(creating, rosterFile, FileMode::append);
    file::open(probing, rosterFile, FileMode::input);
    const bool empty = file::atEnd(probing);
    file::close(creating);
    file::close(probing);
    if (empty) file::remove(rosterFile);
    return !empty;
}

}  // namespace marvane
