// Deleting files by name, wildcards included (FileChannels::remove), against
// real files in a temporary directory, and the DOS comparison it deletes by.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/failure.h"
#include "dos/file_channels.h"
#include "file_layer_fixture.h"
#include "tests/support/failure_report.h"
#include "tests/support/fixtures.h"
#include "tests/support/temp_dir.h"
#include "wildcard_removal.h"

namespace marvane {
namespace {

using testing::fileExists;
using testing::ScopedChdir;
using testing::ScopedTempDir;
using testing::writeFile;

TEST(Wildcards, MatchAs83Names) {
    struct Row {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Row rows[] = {
        {"*.DAT", "01.DAT", true},
        {"*.DAT", "01.dat", true},
        {"*.DAT", "01.DATA", false},
        {"*.DAT", "DAT", false},
        {"*", "NOEXT", true},
        {"*", "WITH.EXT", false},
        {"*.*", "WITH.EXT", true},
        {"*.*", "NOEXT", true},
        {"??.DAT", "01.DAT", true},
        {"??.DAT", "1.DAT", true},  // a question mark matches the blank padding
        {"??.DAT", "100.DAT", false},
        {"A*.B?", "ABC.B", true},
        {"A*.B?", "XBC.B", false},
        {"*.*", "long-filename.txt", false},  // no 8.3 name
        {"*.*", "a.b.c", false},
        {"*.*", ".hidden", false},
        {"MARVANE.DAT", "marvane.dat", true},
        {"MARVANE.DA?", "MARVANE.D", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.pattern) + " ~ " + row.name);
        EXPECT_EQ(dosname::wildcardMatches(row.pattern, row.name), row.matches);
    }
}

class WildcardRemoval : public testing::FileLayerFixture {};

TEST_F(WildcardRemoval, DeletesWhatMatches) {
    struct Row {
        const char* name;
        std::vector<const char*> files;
        const char* remove;
        // The names out of files that must survive. The others must be gone, so a row fails both
        // when too much and when too little is deleted.
        std::vector<const char*> left;
    };
    const Row rows[] = {
        {"one file", {"MARVANE.DAT", "OTHER.DAT"}, "MARVANE.DAT", {"OTHER.DAT"}},
        {"without regard to case", {"Marvane.dat"}, "marvane.DAT", {}},
        {"star matches case-insensitively",
         {"a.tmp", "B.TMP", "c.dat", "d.tmpx", "long-name.tmp"},
         "*.TMP",
         {"c.dat", "d.tmpx", "long-name.tmp"}},
        {"star without an extension", {"NOEXT", "WITH.EXT"}, "*", {"WITH.EXT"}},
        {"star dot star", {"NOEXT", "WITH.EXT", "x.y.z"}, "*.*", {"x.y.z"}},
        {"question marks", {"1.DAT", "10.DAT", "2.DAT", "100.DAT"}, "??.DAT", {"100.DAT"}},
        {"a question mark matches the padding", {"1.DAT", "10.DAT"}, "1?.DAT", {}},
        {"in a directory", {"SUB/01.DAT", "02.DAT"}, "sub\\*.dat", {"02.DAT"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // What an earlier row left behind, such as c.dat, must not be there for the next pattern.
        clear();
        for (const char* name : row.files) {
            // Needed for SUB/01.DAT. For a name without a directory the parent is the test's own
            // directory, and nothing is made.
            std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
            writeFile(path(name), "x");
        }
        ::mkdir(path("DIR.TMP").c_str(), 0755);  // directories never match
        files.remove(row.remove);
        for (const char* name : row.files) {
            // Compares through string_view, since == on two const char* would compare addresses
            // and not the text.
            const bool kept = std::find_if(row.left.begin(), row.left.end(), [&](const char* l) {
                                  return std::string_view(l) == name;
                              }) != row.left.end();
            EXPECT_EQ(fileExists(path(name)), kept) << name;
        }
        // DIR.TMP fits both *.TMP and *.* by name, so those rows show that a wildcard passes over
        // a directory.
        EXPECT_TRUE(fileExists(path("DIR.TMP")));
    }
}

TEST_F(WildcardRemoval, RefusedRemovesDeleteNothing) {
    struct Row {
        const char* name;
        // Called inside the loop after clear, not when the table is built, so rows can use the
        // same file names without disturbing each other.
        std::function<void()> setUp;
        const char* remove;
        // The whole report is compared, address included, which tells apart refusals with the same
        // words: a read-only file ends in 000D, a directory in 0015.
        const char* report;
        std::vector<const char*> kept;
    };
    const Row rows[] = {
        {"no file", [] {}, "MARVANE.DAT", "File not found in module FILE     at address 0000:0002", {}},
        {"no match",
         [this] { writeFile(path("A.DAT"), "x"); },
         "*.TMP",
         "File not found in module FILE     at address 0000:0002",
         {"A.DAT"}},
        {"a missing directory", [] {}, "NODIR\\*.DAT", "Path not found in module FILE     at address 0000:0002", {}},
        {"a file open on a channel",
         [this] {
             writeFile(path("A.DAT"), "x");
             // Even a channel that only reads blocks the delete, and case does not matter: A.DAT
             // is open, a.dat is what the remove names.
             files.open(6, "A.DAT", FileMode::input);
         },
         "a.dat",
         "File already open in module FILE     at address 0000:0000",
         {"A.DAT"}},
        {"a read-only file",
         [this] {
             writeFile(path("A.DAT"), "x");
             makeReadOnly("A.DAT");
         },
         "A.DAT",
         "Path/File access error in module FILE     at address 0000:000D",
         {"A.DAT"}},
        {"one read-only file among the matches",
         [this] {
             // A.DAT matches and could be deleted by itself, yet it must stay: the read-only B.DAT
             // has to be found before the first deletion.
             writeFile(path("A.DAT"), "x");
             writeFile(path("B.DAT"), "x");
             makeReadOnly("B.DAT");
         },
         "?.DAT",
         "Path/File access error in module FILE     at address 0000:000D",
         {"A.DAT", "B.DAT"}},
        {"a directory",
         [this] { ::mkdir(path("A.DAT").c_str(), 0755); },
         "A.DAT",
         "Path/File access error in module FILE     at address 0000:0015",
         {"A.DAT"}},
        {"a bad name", [] {}, "A;B", "Bad file name in module FILE     at address 0000:0000", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clear();
        row.setUp();
        EXPECT_FAILURE(files.remove(row.remove), row.report);
        // Closes channel 6, which the open-file row leaves open. Otherwise the next row, which
        // uses A.DAT again, could meet it as already open.
        closeQuietly();
        for (const char* name : row.kept) EXPECT_TRUE(fileExists(path(name))) << name;
    }
}

}  // namespace
}  // namespace marvane
