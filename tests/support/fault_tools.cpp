/*
 * Turns a directory tree into a map from relative path to a one-string description, and compares a
 * map taken before a run with one it takes afterwards. The other helpers set up or check what a
 * fault test depends on: the closing report of a fatal stop, a writable /dev/full, an unprivileged
 * user who owns the tree, and a tmpfs small enough to run out of bytes or inodes. A refused device
 * or mount is kept as text for a skip message, while a missing account or a filler that cannot be
 * created throws.
 */
#include "tests/support/fault_tools.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace marvane::testing {

namespace fs = std::filesystem;

namespace {

// Snapshots compare these strings whole, so a change of kind, mode, link target or content shows;
// owner and times are not recorded. brief() depends on the layout "file <mode> <bytes>".
std::string describe(const fs::path& path) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) return "unreadable";
    // The bits are printed in decimal: mode 0644 reads 420 and 0755 reads 493.
    const std::string mode = std::to_string(st.st_mode & 07777);
    if (S_ISLNK(st.st_mode)) return "link to " + fs::read_symlink(path).string();
    if (S_ISDIR(st.st_mode)) return "directory " + mode;
    // Returning here keeps a FIFO from being opened, which would block until a writer came.
    if (!S_ISREG(st.st_mode)) return "special " + mode;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return "file " + mode + " " + bytes.str();
}

// A short form for a failure message: kind, mode and size, and the first
// bytes of a file.
std::string brief(const std::string& description) {
    if (description.rfind("file ", 0) != 0) return description;
    // The search starts just past "file ", so it finds the blank after the mode, never one in the
    // content. For "file 420 abc" that blank is at 8, the content starts at 9 and the size is 12 -
    // 9 = 3.
    const std::size_t contentAt = description.find(' ', 5) + 1;
    const std::size_t size = description.size() - contentAt;
    std::string head = description.substr(contentAt, 24);
    for (char& c : head)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '.';
    return description.substr(0, contentAt) + std::to_string(size) + " bytes \"" + head + (size > 24 ? "...\"" : "\"");
}

}  // namespace

// The directory itself gets no entry, only what lies below it. A directory that does not exist
// throws.
TreeSnapshot snapshotTree(const std::string& directory) {
    TreeSnapshot snapshot;
    // A directory that may be entered but not read is recorded, not its
    // entries.
    for (auto it = fs::recursive_directory_iterator(directory, fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it)
        snapshot[it->path().lexically_relative(directory).string()] = describe(it->path());
    return snapshot;
}

::testing::AssertionResult treeUnchanged(const std::string& directory, const TreeSnapshot& before,
                                         const std::set<std::string>& mayDiffer) {
    const TreeSnapshot after = snapshotTree(directory);
    std::string differences;
    for (const auto& [path, was] : before) {
        // Only the exact path is exempt: naming a directory here does not exempt the entries below
        // it.
        if (mayDiffer.count(path)) continue;
        const auto now = after.find(path);
        if (now == after.end()) differences += "\n  gone: " + path + " (was " + brief(was) + ")";
        else if (now->second != was)
            differences += "\n  changed: " + path + " (was " + brief(was) + ", now " + brief(now->second) + ")";
    }
    for (const auto& [path, now] : after)
        if (!mayDiffer.count(path) && !before.count(path))
            differences += "\n  appeared: " + path + " (" + brief(now) + ")";
    if (differences.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "in " << directory << ":" << differences;
}

::testing::AssertionResult endsWithFatalReport(const std::string& output, const std::string& message) {
    // The leading newline makes the message begin a line; output that starts directly with the
    // report does not match.
    const std::string head = "\n" + message + " in module ";
    const std::size_t at = output.rfind(head);
    static const std::regex rest(" in module .{8} at address [0-9A-F]{4}:[0-9A-F]{4}\n");
    // One report only: a stop whose own closing of the channels fails again
    // must not write a second one.
    const bool once = output.find(" at address ") == output.rfind(" at address ");
    // " in module " is 11 characters long, so the tested text starts at those words and must match
    // through the last newline. The message stays outside the expression and needs no escaping.
    if (at != std::string::npos && once && std::regex_match(output.substr(at + head.size() - 11), rest))
        return ::testing::AssertionSuccess();
    const std::string tail = output.size() > 200 ? "..." + output.substr(output.size() - 200) : output;
    return ::testing::AssertionFailure() << "the output does not end with the report \"" << message << "\"; it ends:\n"
                                         << tail;
}

std::string fullDeviceUnusable() {
    const int fd = ::open("/dev/full", O_WRONLY);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    return std::string("/dev/full cannot be opened for writing by this user (") + std::strerror(errno) +
           "), and this test needs its writes to fail with ENOSPC";
}

UnprivilegedRunner unprivilegedRunner() {
    UnprivilegedRunner runner;
    // A run without root keeps its own ids, with otherUid empty and asNobody false.
    if (::geteuid() != 0) {
        runner.uid = ::geteuid();
        runner.gid = ::getegid();
        return runner;
    }
    // One look-up at a time: each reuses the C library's static entry.
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) throw std::runtime_error("no user nobody");
    runner.uid = nobody->pw_uid;
    const group* nogroup = ::getgrnam("nogroup");
    if (!nogroup) throw std::runtime_error("no group nogroup");
    runner.gid = nogroup->gr_gid;
    const passwd* daemon = ::getpwnam("daemon");
    // Without an account named daemon, uid 1 is used.
    runner.otherUid = daemon ? daemon->pw_uid : 1u;
    runner.asNobody = true;
    return runner;
}

void handTreeTo(const UnprivilegedRunner& runner, const std::string& directory) {
    ::chmod(directory.c_str(), 0755);
    if (!runner.asNobody) return;
    ::lchown(directory.c_str(), runner.uid, runner.gid);
    // lchown changes a link itself, so a link that points out of the tree leaves its target's
    // owner alone.
    for (auto it = fs::recursive_directory_iterator(directory); it != fs::recursive_directory_iterator(); ++it)
        ::lchown(it->path().c_str(), runner.uid, runner.gid);
}

SmallDisk::SmallDisk(const std::string& directory, std::size_t bytes, std::size_t inodes) : directory_(directory) {
    ::mkdir(directory.c_str(), 0755);
    const std::string options = "size=" + std::to_string(bytes) + ",nr_inodes=" + std::to_string(inodes) + ",mode=0755";
    // A refused mount does not throw; the caller must ask mounted() before using the disk.
    mounted_ = ::mount("tmpfs", directory.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    if (!mounted_)
        refusal_ = std::string("a tmpfs cannot be mounted here (") + std::strerror(errno) +
                   "): mounting needs root or CAP_SYS_ADMIN";
}

SmallDisk::~SmallDisk() {
    // MNT_DETACH takes the mount out of the tree even if something there is still open, where a
    // plain unmount would fail as busy.
    if (mounted_) ::umount2(directory_.c_str(), MNT_DETACH);
}

// Call this only while mounted() is true: otherwise it fills the file system that holds the
// directory. A short write counts as progress, and the loop ends at the first write that stores
// nothing.
void SmallDisk::fillData() const {
    const int fd = ::open((directory_ + "/FILLER").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create the filler");
    const std::string block(512, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
}

void SmallDisk::fillInodes() const {
    for (int k = 1;; ++k) {
        // O_EXCL makes each name cost a new inode. An "F1" that already exists fails with EEXIST
        // and throws, so a second call works only once these files are gone.
        const int fd = ::open((directory_ + "/F" + std::to_string(k)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
            if (errno == ENOSPC) return;
            throw std::runtime_error("cannot fill the inodes");
        }
        ::close(fd);
    }
}

}  // namespace marvane::testing
