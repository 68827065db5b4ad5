// How the POSIX host runs the BBS command: the interpreter from COMSPEC or
// /bin/sh, the command after -c, no arguments for an empty command.
#include "platform/host_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marvane::host {
namespace {

// Each row pairs an environment and a command with the exact program and argument list that
// commandInvocation must return. The environment is passed in as NAME=value strings, so rows
// without COMSPEC expect /bin/sh whatever the test process itself has set.
TEST(PosixProcess, CommandInvocation) {
    using Arguments = std::vector<std::string>;
    // An empty program is a valid expectation: "COMSPEC=" gives "", not the /bin/sh fallback.
    // Quotes and & stay inside the single element after -c, so splitting them is left to the
    // interpreter.
    struct Row {
        const char* name;
        std::vector<std::string> environment;
        std::string command;
        std::string program;
        Arguments arguments;
    } rows[] = {
        {"no COMSPEC: the POSIX shell", {"PATH=/bin"}, "bbs -l", "/bin/sh", Arguments{"-c", "bbs -l"}},
        {"COMSPEC names the interpreter", {"COMSPEC=/bin/bash"}, "x", "/bin/bash", Arguments{"-c", "x"}},
        {"the first COMSPEC wins", {"COMSPEC=/a", "COMSPEC=/b"}, "x", "/a", Arguments{"-c", "x"}},
        {"a name's letter case counts", {"comspec=/bin/bash"}, "x", "/bin/sh", Arguments{"-c", "x"}},
        {"a longer name is another", {"COMSPECX=/bin/bash"}, "x", "/bin/sh", Arguments{"-c", "x"}},
        {"an empty COMSPEC is set", {"COMSPEC="}, "x", "", Arguments{"-c", "x"}},
        {"the command as one argument", {}, "a \"b c\" & d", "/bin/sh", Arguments{"-c", "a \"b c\" & d"}},
        {"an empty command: interactive", {}, "", "/bin/sh", Arguments{}},
    };
    for (const Row& row : rows) {
        // EXPECT_EQ lets the loop go on after a mismatch, so the trace tells which row failed.
        SCOPED_TRACE(row.name);
        const Invocation invocation = commandInvocation(row.command, row.environment);
        EXPECT_EQ(invocation.program, row.program);
        EXPECT_EQ(invocation.arguments, row.arguments);
    }
}

}  // namespace
}  // namespace marvane::host
