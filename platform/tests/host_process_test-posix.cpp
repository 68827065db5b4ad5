// How the POSIX host runs the BBS command: the interpreter from COMSPEC or
// /bin/sh, the command after -c, no arguments for an empty command. (Which
// entry of the environment is COMSPEC's is text/tests/environment_test.cpp's.)
#include "platform/host_process.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvane::host {
namespace {

TEST(PosixProcess, CommandInvocation) {
    using Arguments = std::vector<std::string>;
    struct Row {
        const char* name;
        std::optional<std::string_view> comspec;
        std::string command;
        std::string program;
        Arguments arguments;
    } rows[] = {
        {"no COMSPEC: the POSIX shell", std::nullopt, "bbs -l", "/bin/sh", Arguments{"-c", "bbs -l"}},
        {"COMSPEC names the interpreter", "/bin/bash", "x", "/bin/bash", Arguments{"-c", "x"}},
        {"an empty COMSPEC is set", "", "x", "", Arguments{"-c", "x"}},
        {"the command as one argument", std::nullopt, "a \"b c\" & d", "/bin/sh", Arguments{"-c", "a \"b c\" & d"}},
        {"an empty command: interactive", std::nullopt, "", "/bin/sh", Arguments{}},
        {"an empty command with COMSPEC", "/bin/bash", "", "/bin/bash", Arguments{}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Invocation invocation = commandInvocation(row.command, row.comspec);
        EXPECT_EQ(invocation.program, row.program);
        EXPECT_EQ(invocation.arguments, row.arguments);
    }
}

}  // namespace
}  // namespace marvane::host
