// A DOS BBS under the real DOSBox, started through the program with the
// demo's own start script (demo/dosbox/dosbbs.sh): the DOS side must get the
// record that was written on the host, byte for byte, and the start command's
// arguments, and the terminal must come back as it was.
//
// Every run works on its own copy of the demo in its own temporary directory,
// with a home directory of its own that must stay empty (DOSBox writes a
// ~/.dosbox configuration when it is given none). timeout(1) bounds each
// emulator run, and kills DOSBox with the script, on top of the harness's own
// deadlines. Without dosbox installed the emulator tests are skipped.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/harness/pty_screen.h"
#include "tests/harness/screens.h"
#include "tests/support/fixtures.h"
#include "tests/support/redirected_run.h"
#include "tests/support/temp_dir.h"

namespace marvane {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Seconds one emulator run may take; a short batch needs well under one.
constexpr int emulatorDeadline = 30;

// The start command as a test gives it: the demo's start script under a
// deadline, relative to the board directory (the run's current directory).
std::string startCommand(std::string_view arguments) {
    std::string command = "timeout -k 5 " + std::to_string(emulatorDeadline) + " sh dosbox/dosbbs.sh";
    if (!arguments.empty()) command += " " + std::string(arguments);
    return command;
}

bool onPath(std::string_view program) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string dir(rest.substr(0, colon));
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + std::string(program);
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return false;
}

// The source tree: MARVANE_SOURCE, else the tree this file was compiled from.
fs::path sourceTree() {
    if (const char* source = std::getenv("MARVANE_SOURCE"); source && *source) return source;
    for (fs::path dir = fs::path(__FILE__).parent_path(); dir.has_relative_path(); dir = dir.parent_path()) {
        if (fs::exists(dir / "demo/dosbox/dosbbs.sh")) return dir;
    }
    return {};
}

// Two byte strings are equal; a difference is shown by its offset, not by
// printing whole records.
::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    auto byteAt = [](const std::string& bytes, std::size_t i) {
        return i < bytes.size() ? std::to_string(static_cast<unsigned char>(bytes[i])) : std::string("(end)");
    };
    return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                         << " were expected; first difference at offset " << at << ": "
                                         << byteAt(actual, at) << " instead of " << byteAt(expected, at);
}

std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every byte value, then more than 64 KiB of a pattern: a copy that stops at
// a Ctrl-Z, drops NULs, turns line ends or wraps at a 64 KiB segment shows.
std::string everyByteRecord() {
    std::string bytes;
    for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
    return bytes + patternBytes(70000, 'Q');
}

// A fresh copy of the demo per run: the roster, the templates, bbs/ (drive
// C: for DOS, RA for the program) and dosbox/ (drive D:, the DOS side).
class DemoBoard : public ::testing::Test {
protected:
    void SetUp() override {
        source = sourceTree();
        ASSERT_FALSE(source.empty()) << "the source tree with demo/ was not found; set MARVANE_SOURCE";
        ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
    }

    std::string makeBoard(const std::string& name) {
        const std::string board = dir / name;
        fs::copy(source / "demo", board, fs::copy_options::recursive);
        return board;
    }

    RunOptions redirected(const std::string& board, std::string reply, std::string command) {
        RunOptions options;
        options.directory = board;
        options.environment = {{"RA", board + "/bbs"},
                               {"HOME", home},
                               {"SDL_VIDEODRIVER", "dummy"},
                               {"SDL_AUDIODRIVER", "dummy"}};
        options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "COMSPEC", "DOSBOX"};
        options.input = std::move(reply);
        options.arguments = {std::move(command)};
        options.timeoutSeconds = 2 * emulatorDeadline;
        return options;
    }

    ::testing::AssertionResult homeIsEmpty() const {
        const std::vector<std::string> left = entries(home);
        if (left.empty()) return ::testing::AssertionSuccess();
        auto failure = ::testing::AssertionFailure() << "left in $HOME:";
        for (const auto& name : left) failure << " " << name;
        return failure;
    }

    ScopedTempDir dir;
    std::string home = dir / "home";
    fs::path source;
};

class Dosbox : public DemoBoard {
protected:
    void SetUp() override {
        if (!onPath("dosbox")) GTEST_SKIP() << "dosbox is not installed (apt-get install dosbox)";
        DemoBoard::SetUp();
    }
};

TEST_F(Dosbox, TheBatchGetsTheRecordByteForByteAndTheArguments) {
    const std::string board = makeBoard("board");
    const std::string record = everyByteRecord();
    writeFile(board + "/01.DAT", record);

    const RedirectedRun run = runRedirected(redirected(board, "1\n", startCommand("-Node 1")));

    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_TRUE(sameBytes(readFile(board + "/bbs/EXITINFO.BBS"), record));
    ASSERT_TRUE(fileExists(board + "/dosbox/RECEIVED.BBS")) << run.output.substr(0, 2000) << run.errors;
    EXPECT_TRUE(sameBytes(readFile(board + "/dosbox/RECEIVED.BBS"), record)) << "as DOS read C:\\EXITINFO.BBS";
    // %1 and %2 in order, letter case kept, and nothing after them.
    const std::string arguments = "  Arguments:\n    [-Node]\n    [1]\n";
    EXPECT_TRUE(run.output.ends_with(arguments))
        << run.output.substr(run.output.size() - std::min<std::size_t>(run.output.size(), 300));
    EXPECT_TRUE(homeIsEmpty());
}

TEST_F(Dosbox, TheLetterCaseOfRaAndOfTheRecordOnTheHost) {
    // The start script mounts the host's own spelling of the bbs directory;
    // RA may spell it otherwise, since the program finds it regardless of
    // letter case. DOSBox, too, finds a record spelled in lower case as
    // C:\EXITINFO.BBS, and of two spellings both take the upper-case one.
    struct Row {
        const char* name;
        const char* raDirectory;               // how RA spells bbs/
        std::vector<std::string> recordFiles;  // on the host before the run
        const char* user;
        const char* written;  // the file that gets the record
    } rows[] = {
        {"RA in upper case", "BBS", {"EXITINFO.BBS"}, "2", "EXITINFO.BBS"},
        {"RA in mixed case, the record in lower case", "Bbs", {"exitinfo.bbs"}, "3", "exitinfo.bbs"},
        {"the record in two spellings", "bbs", {"EXITINFO.BBS", "exitinfo.bbs"}, "1", "EXITINFO.BBS"},
    };
    int k = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string board = makeBoard("board" + std::to_string(++k));
        const std::string bbs = board + "/bbs";
        fs::remove(bbs + "/EXITINFO.BBS");
        for (const auto& file : row.recordFiles) writeFile(bbs + "/" + file, "RECORD-OF-SOMEBODY-ELSE");
        const std::string record = readFile(board + "/0" + row.user + ".DAT");

        RunOptions options = redirected(board, std::string(row.user) + "\n", startCommand(""));
        options.environment["RA"] = board + "/" + row.raDirectory;
        const RedirectedRun run = runRedirected(options);

        EXPECT_EQ(run.exitStatus, 0) << run.errors;
        std::vector<std::string> expected = row.recordFiles;
        expected.push_back("demobbs.sh");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(entries(bbs), expected) << "a record was made beside the existing one";
        for (const auto& file : row.recordFiles) {
            const std::string want = file == row.written ? record : std::string("RECORD-OF-SOMEBODY-ELSE");
            EXPECT_EQ(readFile(bbs + "/" + file), want) << file;
        }
        ASSERT_TRUE(fileExists(board + "/dosbox/RECEIVED.BBS")) << run.output << run.errors;
        EXPECT_TRUE(sameBytes(readFile(board + "/dosbox/RECEIVED.BBS"), record));
        EXPECT_NE(run.output.find(std::string("user=0") + row.user), std::string::npos) << run.output;
    }
}

TEST_F(Dosbox, OnTheTerminalTheMenuStaysAboveTheDosReportAndTheSettingsComeBack) {
    const std::string board = makeBoard("board");
    PtyOptions options;
    options.directory = board;
    // No display and no SDL drivers named: the start script must pick the
    // dummy ones itself, or SDL would draw the DOS screen on this terminal.
    options.environment = {{"RA", board + "/bbs"}, {"HOME", home}};
    options.unset = {"COMSPEC", "DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER"};
    options.arguments = {startCommand("-Node 1")};
    options.recordTerminalSettings = true;
    options.timeout = std::chrono::seconds(2 * emulatorDeadline);
    PtyScreen pty(options);

    ASSERT_TRUE(pty.waitForText(choicePrompt));
    pty.send("2");
    pty.send(enterKey);
    ASSERT_TRUE(pty.waitForExit());

    EXPECT_EQ(pty.exitStatus(), 0);
    EXPECT_EQ(pty.settingsAfter(), pty.settingsBefore());
    EXPECT_TRUE(rowsAre(pty, 1,
                        {versionBanner(),
                         copyrightBanner(),
                         {},
                         menuLine(1, "Mira Sysop"),
                         menuLine(2, "Jon Cosysop"),
                         menuLine(3, "Guest User"),
                         {}}));
    EXPECT_EQ(pty.rowText(8), std::string(choicePrompt) + "2");
    EXPECT_TRUE(pty.rowIs(9, plain("Please Wait, Loading The BBS..")));
    const std::vector<std::string> report = {
        "",
        "  Demo BBS under DOSBox",
        "  ---------------------",
        "  Record (C:\\EXITINFO.BBS):",
        "DEMO-EXITINFO user=02 name=Jon Cosysop",
        "",
        "  Arguments:",
        "    [-Node]",
        "    [1]",
    };
    for (std::size_t i = 0; i < report.size(); ++i) {
        EXPECT_TRUE(pty.rowIs(10 + static_cast<int>(i), plain(report[i])));
    }
    EXPECT_TRUE(blankFrom(pty, 10 + static_cast<int>(report.size())));
    EXPECT_EQ(pty.output().find("\x1b[?1049h"), std::string::npos) << "the emulator took over the terminal";
    EXPECT_TRUE(homeIsEmpty());
}

TEST_F(Dosbox, AnOrdinaryUserRunsTheEmulator) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "not root, so it cannot switch users; the other tests run DOSBox as this ordinary user";
    if (!onPath("setpriv")) GTEST_SKIP() << "setpriv is not installed (apt-get install util-linux)";
    constexpr int nobody = 65534;
    const std::string board = makeBoard("board");
    // The user needs its way to the board, and to write drive D:.
    for (const std::string& path : {dir.path(), board, board + "/bbs"}) ::chmod(path.c_str(), 0755);
    ::chmod((board + "/dosbox").c_str(), 0777);
    ASSERT_EQ(::chown(home.c_str(), nobody, nobody), 0);

    const std::string command = "timeout -k 5 " + std::to_string(emulatorDeadline) +
                                " setpriv --reuid=65534 --regid=65534 --clear-groups sh dosbox/dosbbs.sh";
    const RedirectedRun run = runRedirected(redirected(board, "3\n", command));

    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    const std::string received = board + "/dosbox/RECEIVED.BBS";
    ASSERT_TRUE(fileExists(received)) << run.output << run.errors;
    EXPECT_TRUE(sameBytes(readFile(received), readFile(board + "/03.DAT")));
    struct stat info{};
    ASSERT_EQ(::stat(received.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, static_cast<uid_t>(nobody)) << "DOSBox did not run as the ordinary user";
    EXPECT_TRUE(homeIsEmpty());
}

// An emulator that does not run: as the BBS command's own status does not
// count, the program ends with status 0 and the record in place; the script
// says why (DOSBox's own messages among it), ends with a status of its own
// and leaves no report of the DOS side.
struct EmulatorFailure {
    const char* name;
    bool needsDosbox;
    const char* variable;  // set for the run
    const char* value;
    std::vector<std::string> said;  // on standard error
    int scriptStatus;
};

const EmulatorFailure emulatorFailures[] = {
    {"AnEmulatorThatCannotStart",
     true,
     "SDL_VIDEODRIVER",
     "no-such-video-driver",
     {"dosbbs.sh: DOSBox (exit status 0) ended before the demo BBS ran", "Can't init SDL"},
     1},
    {"AMissingEmulator", false, "DOSBOX", "no-such-dosbox", {"dosbbs.sh: no-such-dosbox is missing"}, 127},
};

void PrintTo(const EmulatorFailure& row, std::ostream* out) { *out << row.name; }

class EmulatorFailureTable : public DemoBoard, public ::testing::WithParamInterface<EmulatorFailure> {};

TEST_P(EmulatorFailureTable, IsNamedAndTheRunStillEndsWell) {
    const EmulatorFailure& row = GetParam();
    if (row.needsDosbox && !onPath("dosbox")) GTEST_SKIP() << "dosbox is not installed (apt-get install dosbox)";
    const std::string board = makeBoard("board");
    RunOptions options = redirected(board, "2\n", startCommand("") + "; echo \"start script status $?\"");
    options.environment[row.variable] = row.value;
    const RedirectedRun run = runRedirected(options);

    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(sameBytes(readFile(board + "/bbs/EXITINFO.BBS"), readFile(board + "/02.DAT")));
    for (const std::string& said : row.said) EXPECT_NE(run.errors.find(said), std::string::npos) << run.errors;
    EXPECT_TRUE(run.output.ends_with("start script status " + std::to_string(row.scriptStatus) + "\n")) << run.output;
    EXPECT_FALSE(fileExists(board + "/dosbox/REPORT.TXT"));
}

INSTANTIATE_TEST_SUITE_P(EmulatorDoesNotRun, EmulatorFailureTable, ::testing::ValuesIn(emulatorFailures),
                         [](const ::testing::TestParamInfo<EmulatorFailure>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(Dosbox, TheDemoScriptRunsTheDosDemoOnACopy) {
    // tools/demo-dosbox.sh as a new user runs it, on the test build's program.
    const std::string tmp = dir / "tmp";
    ASSERT_EQ(::mkdir(tmp.c_str(), 0755), 0);
    const std::string log = dir / "demo.out";
    const std::string command = "cd '" + source.string() + "' && printf '2\\n' | env -u DISPLAY -u WAYLAND_DISPLAY" +
                                " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME='" + home + "' TMPDIR='" + tmp +
                                "' MARVANE_BINARY='" + marvaneBinary() + "' timeout -k 5 " +
                                std::to_string(2 * emulatorDeadline) + " bash tools/demo-dosbox.sh >'" + log + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string output = readFile(log);

    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("DEMO-EXITINFO user=02 name=Jon Cosysop"), std::string::npos) << output;
    EXPECT_NE(output.find("  Arguments:\n    [-Node]\n    [1]\n"), std::string::npos) << output;
    const std::vector<std::string> copies = entries(tmp);
    ASSERT_EQ(copies.size(), 1u) << "no single fresh copy of the demo under TMPDIR";
    EXPECT_TRUE(fileExists(tmp + "/" + copies[0] + "/dosbox/REPORT.TXT"));
    for (const char* made : {"REPORT.TXT", "RECEIVED.BBS", "DOSBOX.LOG"}) {
        EXPECT_FALSE(fileExists((source / "demo/dosbox" / made).string())) << made << " written into the source tree";
    }
    EXPECT_TRUE(homeIsEmpty());
}

TEST(DosboxDemoFiles, TheBatchHasDosLineEnds) {
    const fs::path source = sourceTree();
    ASSERT_FALSE(source.empty()) << "the source tree with demo/ was not found; set MARVANE_SOURCE";
    const std::string batch = readFile((source / "demo/dosbox/DEMOBBS.BAT").string());
    ASSERT_FALSE(batch.empty());
    EXPECT_TRUE(batch.ends_with("\r\n"));
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const bool lfAlone = batch[i] == '\n' && (i == 0 || batch[i - 1] != '\r');
        const bool crAlone = batch[i] == '\r' && (i + 1 == batch.size() || batch[i + 1] != '\n');
        ASSERT_FALSE(lfAlone || crAlone) << "a line end other than CR LF at offset " << i;
    }
}

}  // namespace
}  // namespace marvane
