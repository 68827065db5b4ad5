// Helpers for the fault-injection tests: a record of every entry of a
// directory tree, to prove that a failed run lost or changed nothing.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace marvane::testing {

// Each entry below a directory (relative path) with what it is: a file's
// permission bits and bytes, a directory, or a symbolic link's target. Links
// are recorded, not followed.
using TreeSnapshot = std::map<std::string, std::string>;

TreeSnapshot snapshotTree(const std::string& directory);

// The tree now equals `before`, except the entries named in `mayDiffer`
// (relative paths), which are not compared. A failure names each entry that
// appeared, went or changed, without printing whole files.
::testing::AssertionResult treeUnchanged(const std::string& directory, const TreeSnapshot& before,
                                         const std::set<std::string>& mayDiffer = {});

// The output ends with the fatal stop's report of `message` on a line of
// its own: "<message> in module <8 columns> at address XXXX:XXXX".
::testing::AssertionResult endsWithFatalReport(const std::string& output, const std::string& message);

// Bytes that differ from position to position, so a copy that shifts or
// repeats a window shows up.
std::string patternBytes(std::size_t size, char seed);

}  // namespace marvane::testing
