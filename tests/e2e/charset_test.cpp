// The locale's character set, end to end: what a terminal or a redirected
// stream of each set types, what the roster then holds, and what the screen
// gets back. The locales are made for the test with localedef in a
// directory of its own (LOCPATH); nothing is written to the system. The
// terminal emulator reads UTF-8 only, so the other sets are checked on the
// raw bytes the program wrote.
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/harness/pty_screen.h"
#include "tests/support/redirected_run.h"
#include "tests/support/temp_dir.h"

namespace marvane {
namespace {

using namespace testing;

#define BYTES(s) std::string(s, sizeof(s) - 1)

struct LocaleRow {
    const char* name;
    const char* locale;   // LC_ALL
    const char* source;   // localedef's input, none for a locale of the C library's own
    const char* charmap;  // localedef's character map
    std::string typed;    // "é ü ß Ñ", or what the set has of it
    std::string stored;   // the roster's name line
    std::string echo;     // what the reply shows while typed
    int beeps;            // refused characters
    // The menu's name line for the roster name "é ü ß Ñ ─ █" (CP437
    // 82 20 81 20 E1 20 A5 20 C4 20 DB) and the banner's marker, byte 254.
    std::string menuName;
    std::string marker;
};

void PrintTo(const LocaleRow& row, std::ostream* out) { *out << row.name; }

const std::string rosterName = BYTES("\x82 \x81 \xe1 \xa5 \xc4 \xdb");
const std::string storedCp437 = BYTES("\x82 \x81 \xe1 \xa5");

const LocaleRow localeRows[] = {
    // The control: a UTF-8 terminal.
    {"UTF-8", "en_US.UTF-8", "en_US", "UTF-8", BYTES("\xc3\xa9 \xc3\xbc \xc3\x9f \xc3\x91"), storedCp437,
     BYTES("\xc3\xa9 \xc3\xbc \xc3\x9f \xc3\x91"), 0, "é ü ß Ñ ─ █", "■"},
    // No locale at all (ssh without SendEnv, cron, env -i): a UTF-8 terminal still.
    {"C", "C", nullptr, nullptr, BYTES("\xc3\xa9 \xc3\xbc \xc3\x9f \xc3\x91"), storedCp437,
     BYTES("\xc3\xa9 \xc3\xbc \xc3\x9f \xc3\x91"), 0, "é ü ß Ñ ─ █", "■"},
    {"Latin-1", "en_US.ISO-8859-1", "en_US", "ISO-8859-1", BYTES("\xe9 \xfc \xdf \xd1"), storedCp437,
     BYTES("\xe9 \xfc \xdf \xd1"), 0, BYTES("\xe9 \xfc \xdf \xd1 ? ?"), "?"},
    {"ISO-8859-15", "de_DE.ISO-8859-15", "de_DE", "ISO-8859-15", BYTES("\xe9 \xfc \xdf \xd1"), storedCp437,
     BYTES("\xe9 \xfc \xdf \xd1"), 0, BYTES("\xe9 \xfc \xdf \xd1 ? ?"), "?"},
    // "Жук" has no code page 437 form: three beeps; the box line KOI8-R
    // shares with code page 437 is taken.
    {"KOI8-R", "ru_RU.KOI8-R", "ru_RU", "KOI8-R", BYTES("\xf6\xd5\xcb\x80"), BYTES("\xc4"), BYTES("\x80"), 3,
     BYTES("? ? ? ? \x80 \x8d"), BYTES("\x94")},
    {"IBM437", "en_US.IBM437", "en_US", "IBM437", BYTES("\x82 \x81 \xe1 \xa5"), storedCp437,
     BYTES("\x82 \x81 \xe1 \xa5"), 0, rosterName, BYTES("\xfe")},
};

std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (const char c : bytes) {
        if (!s.empty()) s += ' ';
        s += digits[static_cast<unsigned char>(c) >> 4];
        s += digits[static_cast<unsigned char>(c) & 15];
    }
    return s;
}

bool charmapExists(const std::string& charmap) {
    const std::string base = "/usr/share/i18n/charmaps/" + charmap;
    return ::access((base + ".gz").c_str(), R_OK) == 0 || ::access(base.c_str(), R_OK) == 0;
}

// Whether the C library can convert the set at all: a cross-built suite's
// converters come from the target's packages, which an archive may not serve.
// UTF-8 and code page 437 need none.
bool converterExists(const std::string& charmap) {
    if (charmap == "UTF-8" || charmap == "IBM437") return true;
    const iconv_t converter = iconv_open("UCS-4LE", charmap.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(converter);
    return true;
}

class LocaleTable : public ::testing::TestWithParam<LocaleRow> {
protected:
    static void SetUpTestSuite() {
#ifndef MARVANE_LOCALE_DIR
        owned_ = new ScopedTempDir;
        localeDir_ = owned_->path();
#else
        localeDir_ = MARVANE_LOCALE_DIR;
#endif
    }
    static void TearDownTestSuite() {
        delete owned_;
        owned_ = nullptr;
    }

    // Makes the row's locale; the reason it cannot be made, else empty.
    std::string makeLocale(const LocaleRow& row) {
        if (!row.source) return {};
        if (!charmapExists(row.charmap))
            return std::string("localedef's character map ") + row.charmap +
                   " is missing (Debian's package locales has it)";
        if (!converterExists(row.charmap))
            return std::string("the C library here has no converter for ") + row.charmap +
                   " (its gconv modules are missing)";
        const std::string target = localeDir_ + "/" + row.locale;
        if (fileExists(target + "/LC_CTYPE")) return {};
        std::string command = "localedef --no-archive -c";
#ifdef MARVANE_LOCALES_BIG_ENDIAN
        command += " --big-endian";
#endif
        command += std::string(" -i ") + row.source + " -f " + row.charmap + " " + target + " >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        if (!fileExists(target + "/LC_CTYPE"))
            return "localedef could not make " + std::string(row.locale) + " (status " + std::to_string(status) + ")";
        return {};
    }

    // A run of the program in the row's locale, its streams redirected.
    RunOptions redirected(const LocaleRow& row) {
        RunOptions o;
        o.directory = dir.path();
        o.environment = environment(row);
        return o;
    }

    // The same on a terminal.
    PtyOptions onTerminal(const LocaleRow& row) {
        PtyOptions o;
        o.directory = dir.path();
        o.environment = environment(row);
        return o;
    }

    std::map<std::string, std::string> environment(const LocaleRow& row) {
        std::map<std::string, std::string> e{{"LC_ALL", row.locale}, {"LOCPATH", localeDir_}};
        // A cross-built C library's converters, where the build put them.
        if (const char* gconv = std::getenv("GCONV_PATH")) e["GCONV_PATH"] = gconv;
        return e;
    }

    // The locales' directory: the test's own, or the one the emulator names.
    static ScopedTempDir* owned_;
    static std::string localeDir_;
    ScopedTempDir dir;
};

ScopedTempDir* LocaleTable::owned_ = nullptr;
std::string LocaleTable::localeDir_;

std::size_t count(std::string_view text, char c) {
    std::size_t n = 0;
    for (const char x : text) n += x == c;
    return n;
}

TEST_P(LocaleTable, OnATerminalTheRosterHoldsCodePage437AndTheScreenTheSetsOwnBytes) {
    const LocaleRow& row = GetParam();
    if (const std::string why = makeLocale(row); !why.empty()) GTEST_SKIP() << why;
    {
        PtyScreen pty(onTerminal(row));
        ASSERT_TRUE(pty.waitForText("Enter Users Name: "));
        const std::size_t mark = pty.output().size();
        pty.send(row.typed);
        ASSERT_TRUE(pty.waitFor(
            [&] {
                const std::string shown = pty.output().substr(mark);
                return shown.find(row.echo) != std::string::npos && count(shown, '\a') >= std::size_t(row.beeps);
            },
            "the echo " + hex(row.echo)));
        pty.send("\r\r");
        ASSERT_TRUE(pty.waitForExit());
        EXPECT_EQ(count(pty.output().substr(mark), '\a'), std::size_t(row.beeps));
    }
    EXPECT_EQ(hex(readFile(dir / "MARVANE.DAT")), hex(row.stored + "\r\n1\r\n"));

    writeFile(dir / "MARVANE.DAT", rosterName + "\r\n1\r\n");
    PtyScreen pty(onTerminal(row));
    ASSERT_TRUE(pty.waitForText("Select The User Number"));
    const std::string& out = pty.output();
    // The marker in 12 on 0, then the text in 7 on 0.
    EXPECT_NE(out.find(row.marker + " \033[0;37;40mMarvane Version"), std::string::npos) << hex(out);
    EXPECT_NE(out.find(row.menuName), std::string::npos) << "want " << hex(row.menuName) << " in " << hex(out);
    pty.send("\r");
    ASSERT_TRUE(pty.waitForExit());
}

TEST_P(LocaleTable, RedirectedStreamsFollowTheSameRule) {
    const LocaleRow& row = GetParam();
    if (const std::string why = makeLocale(row); !why.empty()) GTEST_SKIP() << why;
    RunOptions o = redirected(row);
    o.input = row.typed + "\r\r";
    const RedirectedRun setup = runRedirected(o);
    EXPECT_EQ(setup.exitStatus, 0) << setup.output << setup.errors;
    EXPECT_EQ(hex(readFile(dir / "MARVANE.DAT")), hex(row.stored + "\r\n1\r\n"));
    EXPECT_EQ(count(setup.output, '\a'), std::size_t(row.beeps));

    writeFile(dir / "MARVANE.DAT", rosterName + "\r\n1\r\n");
    o.input = "\r";
    const RedirectedRun menu = runRedirected(o);
    EXPECT_EQ(menu.exitStatus, 0) << menu.errors;
    EXPECT_NE(menu.output.find(row.marker + " Marvane Version"), std::string::npos) << hex(menu.output);
    EXPECT_NE(menu.output.find("(01) " + row.menuName + "\n"), std::string::npos)
        << "want " << hex(row.menuName) << " in " << hex(menu.output);
}

// A key whose bytes come in two reads waits for the rest, in every set of
// more than one byte a character; and the program's own table, not the C
// library's, decides what the control bytes show: never a control code.
TEST_F(LocaleTable, AKeySplitAcrossReadsWaitsForItsRest) {
    const LocaleRow& row = localeRows[0];
    if (const std::string why = makeLocale(row); !why.empty()) GTEST_SKIP() << why;
    PtyScreen pty(onTerminal(row));
    ASSERT_TRUE(pty.waitForText("Enter Users Name: "));
    pty.send("\xc3");
    ASSERT_TRUE(pty.stillRunningAfter(std::chrono::milliseconds(200)));
    pty.send("\xa9\r\r");
    ASSERT_TRUE(pty.waitForExit());
    EXPECT_EQ(count(pty.output(), '\a'), 0u);
    EXPECT_EQ(hex(readFile(dir / "MARVANE.DAT")), hex("\x82\r\n1\r\n"));
}

TEST_F(LocaleTable, ControlBytesOfARosterNameAreNeverSentAsControlCodes) {
    for (const LocaleRow& row : localeRows) {
        SCOPED_TRACE(row.name);
        if (const std::string why = makeLocale(row); !why.empty()) continue;
        writeFile(dir / "MARVANE.DAT", BYTES("a\x1b\x07\x7f"
                                             "b\r\n1\r\n"));
        RunOptions o = redirected(row);
        o.input = "\r";
        const RedirectedRun menu = runRedirected(o);
        const bool utf8 = std::string(row.name) == "UTF-8" || std::string(row.name) == "C";
        EXPECT_NE(menu.output.find(utf8 ? "(01) a←•⌂b\n" : "(01) a???b\n"), std::string::npos) << hex(menu.output);
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, LocaleTable, ::testing::ValuesIn(localeRows),
                         [](const ::testing::TestParamInfo<LocaleRow>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

}  // namespace
}  // namespace marvane
