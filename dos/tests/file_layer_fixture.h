// A run's file channels working in a temporary directory of their own, the
// current directory for the test, for the file layer's tests on real files.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "dos/failure.h"
#include "dos/file_channels.h"
#include "tests/support/fixtures.h"
#include "tests/support/temp_dir.h"

namespace marvane::testing {

class FileLayerFixture : public ::testing::Test {
protected:
    ScopedTempDir dir;
    ScopedChdir cd{dir.path()};
    FileChannels files;

    std::string path(std::string_view name) const { return dir / name; }
    void makeReadOnly(std::string_view name) const { ::chmod(path(name).c_str(), 0444); }
    // Closes whatever a row left open, without a word.
    void closeQuietly() {
        try {
            files.closeAll();
        } catch (const RunFailure&) {
        }
    }
    // Closes every channel and empties the directory between the rows of a
    // table.
    void clear() {
        closeQuietly();
        namespace fs = std::filesystem;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
            fs::remove_all(entry.path());
        }
    }
};

}  // namespace marvane::testing
