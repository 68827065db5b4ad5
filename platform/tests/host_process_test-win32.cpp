// The Windows host's process, on the real host calls (under wine in the test
// run): the command tail as Windows hands it over, the environment's names,
// and how the BBS command is given to the interpreter.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_process.h"

namespace marvane::host {
namespace {

// The tail is what follows the program's name on the line Windows hands
// over; gtest ran this test with its options there.
TEST(WindowsProcess, TheCommandTail) {
    const std::string tail = commandTail(0, nullptr);
    EXPECT_EQ(tail.rfind("--gtest", 0), 0u) << tail;
}

TEST(WindowsProcess, EnvironmentNamesHaveNoLetterCase) {
    ASSERT_TRUE(SetEnvironmentVariableW(L"MarvaneTest", L"Value=x"));
    bool seen = false;
    for (const std::string& entry : environmentBlock())
        if (entry == "MARVANETEST=Value=x") seen = true;
    EXPECT_TRUE(seen);
    SetEnvironmentVariableW(L"MarvaneTest", nullptr);
}

// cmd.exe of the system directory unless COMSPEC says otherwise, and the
// command between the quotes of /S /C exactly as typed.
TEST(WindowsProcess, CommandInvocation) {
    wchar_t directory[MAX_PATH];
    const UINT length = GetSystemDirectoryW(directory, MAX_PATH);
    ASSERT_GT(length, 0u);
    std::string system;
    for (UINT i = 0; i < length; ++i) system += static_cast<char>(directory[i]);
    system += "\\cmd.exe";
    using Arguments = std::vector<std::string>;
    struct Row {
        const char* name;
        std::optional<std::string_view> comspec;
        std::string command;
        std::string program;
        Arguments arguments;
    } rows[] = {
        {"no COMSPEC: the system's cmd.exe", std::nullopt, "bbs", system, Arguments{"/S /C \"bbs\""}},
        {"COMSPEC names the interpreter", "C:\\4DOS\\4NT.EXE", "x", "C:\\4DOS\\4NT.EXE", Arguments{"/S /C \"x\""}},
        {"quotes kept as typed", std::nullopt, "\"C:\\Program Files\\bbs.exe\" --node 1 \"Local console\"", system,
         Arguments{"/S /C \"\"C:\\Program Files\\bbs.exe\" --node 1 \"Local console\"\""}},
        {"an empty command: interactive", std::nullopt, "", system, Arguments{}},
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
