// The process's own surroundings: its environment block, its command tail,
// and running a program while it waits.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvane {

// Records the arguments, sets the locale, takes over the terminal and makes
// the program's console. Called once, first thing in main.
void beginRun(int argc, char** argv);

// The value of the first environment entry that begins exactly (letter case
// included) with `name` and "="; empty optional when there is none.
std::optional<std::string> environmentValue(std::string_view name);

// The program's arguments joined by single spaces, as the shell handed them.
std::string commandTail();

// Starts `program` with `arguments` (argv[1..]) as system(3) would: the
// terminal handed back first, the child with default signal dispositions and
// an empty mask in Marvane's process group, SIGINT and SIGQUIT ignored while
// Marvane waits. The child's exit status is not looked at. A program that
// cannot be started is "Illegal function call" ("Out of memory" when the host
// says so).
void runProgram(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace marvane
