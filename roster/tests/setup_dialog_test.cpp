// The setup run of the real program with redirected input and output: which
// keys make which roster file, and the ways the dialog ends early.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/redirected_run.h"
#include "tests/support/temp_dir.h"

namespace marvane {
namespace {

using testing::fileExists;
using testing::readFile;
using testing::RunOptions;
using testing::runRedirected;
using testing::ScopedTempDir;

// Feeds each row's bytes to the program as standard input and checks the exit status, the text
// shown and the exact roster bytes. The rows cover three results: names saved, an empty roster
// when the first line is blank, and no roster at all when the input ends early or Ctrl-C arrives.
// Redirected output must never hold an escape sequence or the key wait.
TEST(SetupRedirected, KeysMakeTheRosterOrEndTheRun) {
    // No blank line follows N10, so the tenth name itself must end the list; asking for another
    // would run into the end of input.
    const std::string ten = "N1\nN2\nN3\nN4\nN5\nN6\nN7\nN8\nN9\nN10\n";
    const std::string tenSaved =
        "N1\r\n1\r\nN2\r\n2\r\nN3\r\n3\r\nN4\r\n4\r\nN5\r\n5\r\nN6\r\n6\r\nN7\r\n7\r\nN8\r\n8\r\nN9\r\n9\r\nN10\r\n10\r\n";
    struct Row {
        const char* name;
        std::string input;
        int exitStatus;
        std::optional<std::string> saved;  // nullopt: no roster file afterwards
        std::string shown;                 // the output holds this
    } rows[] = {
        {"names, then a blank line", "Alice\nBob\n\n", 0, "Alice\r\n1\r\nBob\r\n2\r\n",
         "Setup Saved. Please Read The Documentation For Further Setup Notes"},
        {"CR LF line ends", "Alice\r\nBob\r\n\r\n", 0, "Alice\r\n1\r\nBob\r\n2\r\n", "Setup Saved."},
        {"CR line ends", "Alice\rBob\r\r", 0, "Alice\r\n1\r\nBob\r\n2\r\n", "Setup Saved."},
        {"backspace byte edits", "Alx\bice\n\n", 0, "Alice\r\n1\r\n", "Setup Saved."},
        {"ten names end the list", ten, 0, tenSaved, "Setup Saved."},
        {"lines after the tenth are not read", ten + "N11\n\n", 0, tenSaved, "Setup Saved."},
        {"first line blank", "\n", 1, "", "Config Invalid, Exiting.."},
        {"input ends between names", "Alice\n", 1, std::nullopt, "Input past end of file"},
        {"input ends inside a name", "Alice\nBo", 1, std::nullopt, "Input past end of file"},
        {"no input at all", "", 1, std::nullopt, "Input past end of file"},
        {"Ctrl-C after typed text",
         "Alice\nab\x03"
         "cd\n\n",
         1, std::nullopt, "ab*Break*"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new directory per row, since a roster left by an earlier row would keep the next run
        // from being a setup run.
        ScopedTempDir dir;
        RunOptions o;
        o.directory = dir.path();
        o.input = row.input;
        const auto run = runRedirected(o);
        EXPECT_EQ(run.exitStatus, row.exitStatus) << run.output;
        EXPECT_NE(run.output.find(row.shown), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find('\x1B'), std::string::npos) << "escape sequences in redirected output";
        EXPECT_EQ(run.output.find("Hit any key"), std::string::npos) << run.output;
        const std::string roster = dir / "MARVANE.DAT";
        // Tests whether a value is present, not its text: the blank-first-line row holds "", so
        // its file must exist and be empty.
        if (row.saved) {
            ASSERT_TRUE(fileExists(roster));
            EXPECT_EQ(readFile(roster), *row.saved);
        } else {
            EXPECT_FALSE(fileExists(roster));
        }
    }
}

}  // namespace
}  // namespace marvane
