#include "text/ascii.h"

#include <gtest/gtest.h>

#include <string_view>

namespace marvane::ascii {
namespace {

// Only a-z folds: the bytes next to the range and the code page's own
// letters (here the UTF-8 of 'é' and cp437's 0x82) stay as they are.
TEST(Ascii, FoldsOnlyTheLatinLetters) {
    struct Row {
        std::string_view text, upper;
    } const rows[] = {
        {"exitinfo.bbs", "EXITINFO.BBS"}, {"`az{", "`AZ{"},     {"@AZ[", "@AZ["},
        {"caf\xc3\xa9", "CAF\xc3\xa9"},    {"\x82t\xe9", "\x82T\xe9"}, {"", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(upperCased(row.text), row.upper);
        EXPECT_TRUE(equalIgnoringCase(row.text, row.upper));
    }
}

TEST(Ascii, ComparesWithoutCaseAndLength) {
    EXPECT_TRUE(equalIgnoringCase("Comspec", "COMSPEC"));
    EXPECT_FALSE(equalIgnoringCase("COMSPEC", "COMSPE"));
    EXPECT_FALSE(equalIgnoringCase("a[", "A{"));
    EXPECT_TRUE(equalIgnoringCase(L"nul", L"NUL"));
    EXPECT_FALSE(equalIgnoringCase(L"\u00e9", L"\u00c9"));
    static_assert(upper(L'q') == L'Q' && upper('~') == '~');
}

}  // namespace
}  // namespace marvane::ascii
