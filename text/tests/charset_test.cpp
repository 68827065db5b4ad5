// Which set a locale's CODESET names, and the sets that need no converter.
#include "text/charset.h"

#include <gtest/gtest.h>

namespace marvane::text {
namespace {

// An empty codeset and plain ASCII count as utf8: ASCII text has the same bytes in both, so no
// converter is needed. 437 is matched under its IBM and cp names alike, while another DOS page
// such as IBM850 falls to other.
TEST(Charset, TheCodesetNamesTheKindOfSet) {
    const struct {
        const char* codeset;
        CodesetKind kind;
    } rows[] = {
        {"UTF-8", CodesetKind::utf8},
        {"utf8", CodesetKind::utf8},
        // The C and POSIX locales' ASCII, under the names C libraries give it.
        {"ANSI_X3.4-1968", CodesetKind::utf8},
        {"US-ASCII", CodesetKind::utf8},
        {"", CodesetKind::utf8},
        {"IBM437", CodesetKind::cp437},
        {"cp437", CodesetKind::cp437},
        {"ISO-8859-1", CodesetKind::other},
        {"ISO-8859-15", CodesetKind::other},
        {"KOI8-R", CodesetKind::other},
        {"IBM850", CodesetKind::other},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.codeset);
        EXPECT_EQ(codesetKind(row.codeset), row.kind);
    }
}

// The set is what stands between the dot and any @ modifier: de_DE.UTF-8@euro gives UTF-8, and
// Utf_8 shows that case and the underscore don't matter. Without a dot the answer is false, even
// for utf8 alone or en_US@utf8. Unlike codesetKind, an empty set, as in en_US., is not UTF-8.
TEST(Charset, ALocaleNameSaysWhetherItsSetIsUtf8) {
    const struct {
        const char* name;
        bool utf8;
    } rows[] = {
        {"C.UTF-8", true},         {"en_US.UTF-8", true},      {"en_US.utf8", true},       {"de_DE.UTF-8@euro", true},
        {"sr_RS.Utf_8@latin", true}, {"en_US", false},         {"C", false},               {"POSIX", false},
        {"en_US.ISO-8859-1", false}, {"ja_JP.eucJP", false},   {"en_US.UTF-16", false},    {"en_US.", false},
        {"utf8", false},           {"en_US@utf8", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(localeNamesUtf8(row.name), row.utf8);
    }
}

TEST(Charset, Utf8WaitsForTheRestOfACharacterUnlessNoneWillCome) {
    Utf8Charset set;
    // C3 leads a two-byte character. The flag says whether the input ends here: false leaves the
    // byte unfinished, true makes it invalid with one byte used, so a reader can still move on.
    EXPECT_EQ(set.decode("\xc3", false).kind, Decoded::Kind::unfinished);
    const Decoded cut = set.decode("\xc3", true);
    EXPECT_EQ(cut.kind, Decoded::Kind::invalid);
    EXPECT_EQ(cut.used, 1u);
    const Decoded e = set.decode("\xc3\xa9x", false);
    EXPECT_EQ(e.kind, Decoded::Kind::character);
    EXPECT_EQ(e.used, 2u);
    EXPECT_EQ(e.code, U'é');
    EXPECT_EQ(set.encode(U'■'), "\xe2\x96\xa0");
    EXPECT_EQ(set.encode(0x1F600), "\xf0\x9f\x98\x80");
}

TEST(Charset, AsciiAloneRefusesAndLacksEverythingElse) {
    AsciiCharset set;
    // E9 is refused at once although more input may follow, since no ASCII character spans several
    // bytes.
    EXPECT_EQ(set.decode("\xe9", false).kind, Decoded::Kind::invalid);
    EXPECT_FALSE(set.encode(U'é').has_value());
    EXPECT_EQ(set.encode(U'A'), "A");
}

}  // namespace
}  // namespace marvane::text
