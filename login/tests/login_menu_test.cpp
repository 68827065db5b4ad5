// What the operator's reply at the login prompt becomes.
#include <gtest/gtest.h>

#include "login/login_menu.h"

namespace marvane {
namespace {

// `quits` is the verdict on `normalised`, not on the raw field.
struct ChoiceRow {
    const char* name;
    const char* field;
    const char* normalised;
    bool quits;
};

// An empty field ends as "0" and a typed zero as "00", which is why isQuit has to know both
// spellings.
const ChoiceRow choiceRows[] = {
    {"empty field quits", "", "0", true},
    {"zero quits", "0", "00", true},
    {"double zero quits", "00", "00", true},
    {"triple zero goes on", "000", "000", false},
    {"one digit gets a zero", "5", "05", false},
    {"ten stays", "10", "10", false},
    {"beyond the roster goes on", "7", "07", false},
    {"letters go on unchanged", "ab", "ab", false},
    {"one letter gets a zero", "x", "0x", false},
    {"three digits unchanged", "123", "123", false},
};

// Calls the two functions in LoginMenu's order, the second on the first one's result; "000" is
// neither quit spelling and goes on.
TEST(LoginChoice, NormalisesAndDecidesQuit) {
    for (const ChoiceRow& row : choiceRows) {
        SCOPED_TRACE(row.name);
        const std::string choice = normaliseChoice(row.field);
        EXPECT_EQ(choice, row.normalised);
        EXPECT_EQ(isQuit(choice), row.quits);
    }
}

}  // namespace
}  // namespace marvane
