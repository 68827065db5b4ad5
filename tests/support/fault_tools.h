// Helpers for the fault-injection tests: a record of every entry of a
// directory tree, to prove that a failed run lost or changed nothing.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>

#include "tests/support/fixtures.h"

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
// its own: "<message> in module <8 columns> at address XXXX:XXXX", and it
// is the only report in the output.
::testing::AssertionResult endsWithFatalReport(const std::string& output, const std::string& message);

// Why /dev/full cannot stand in for a full disk here, empty when it can: a
// test that writes through it needs it open for writing, and on some hosts
// its mode (0744) allows that to root alone. Such a test skips with this.
std::string fullDeviceUnusable();

// Who runs a row that must not run as root (root reads every directory and
// may write through any link): as root the user nobody, through setpriv, the
// tree handed to it first; as any other user that user itself, which is
// unprivileged already, and then there is no third user to own a link.
struct UnprivilegedRunner {
    bool asNobody = false;  // RunOptions::asNobody, nobodyPrefix() on a terminal
    unsigned uid = 0;       // the runner's user
    unsigned gid = 0;
    // A user who is neither the runner nor root, for a link planted by
    // someone else; only when the tests run as root.
    std::optional<unsigned> otherUid;
};
UnprivilegedRunner unprivilegedRunner();

// Gives `directory` and everything below it to the runner (as root; as the
// runner itself it owns them already) and lets others search its top.
void handTreeTo(const UnprivilegedRunner& runner, const std::string& directory);

// A small file system of its own (tmpfs) mounted on an empty directory for
// the life of the object, to run out of room for real: ENOSPC on a write, and
// on a create once its inodes are used up. Mounting needs privileges (root,
// or CAP_SYS_ADMIN); when it is refused, mounted() is false and the test
// should skip with refusal().
class SmallDisk {
public:
    SmallDisk(const std::string& directory, std::size_t bytes, std::size_t inodes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    // Why it is not mounted, for the skip message.
    const std::string& refusal() const { return refusal_; }
    // Fills the disk: a file "FILLER" as large as still fits.
    void fillData() const;
    // Uses up the inodes: empty files "F1", "F2", ... until none is left.
    void fillInodes() const;

private:
    std::string directory_;
    bool mounted_ = false;
    std::string refusal_;
};

}  // namespace marvane::testing
