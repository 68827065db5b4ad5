// What one input field of a reply becomes, and when the reply is asked again.
#include <gtest/gtest.h>

#include "dos/field.h"

namespace marvane {
namespace {

// Runs a table of typed replies through parseField and checks whether each counts as one field
// and, if so, its text. A reply that does not is marked by `single` being false, and then its
// `field` is an unused filler that the test does not compare.
struct FieldRow {
    const char* name;
    const char* reply;
    bool single;
    const char* field;  // when single
};

// The two ends are trimmed differently. In front, blanks, tabs and line feeds are skipped; at the
// back only spaces go, so a tab stops the cut and "abc\t  " keeps its tab. A quote counts only as
// the first character after the leading blanks: there it protects commas and blanks, while in a"b
// it is plain text.
const FieldRow fieldRows[] = {
    {"empty reply", "", true, ""},
    {"blanks only", "   ", true, ""},
    {"tabs and line feeds only", "\t\n \t", true, ""},
    {"one word", "Sysop", true, "Sysop"},
    {"letter case kept", "AbC", true, "AbC"},
    {"leading blanks, tabs and line feeds skipped", " \t\n 07", true, "07"},
    {"inner blanks kept", "John  Smith", true, "John  Smith"},
    {"trailing spaces removed", "abc   ", true, "abc"},
    {"trailing tab kept", "abc\t", true, "abc\t"},
    {"spaces before a trailing tab kept", "abc \t", true, "abc \t"},
    {"spaces after a trailing tab removed", "abc\t  ", true, "abc\t"},
    {"quoted text with a comma", "\"Smith, John\"", true, "Smith, John"},
    {"quoted text keeps its blanks", "\"  a  \"", true, "  a  "},
    {"blanks before and after the quotes", "  \"x\"  \t", true, "x"},
    {"quote never closed runs to the end", "\"a, b ", true, "a, b "},
    {"empty quotes", "\"\"", true, ""},
    {"quote inside a word is text", "a\"b", true, "a\"b"},
    {"two fields", "a,b", false, ""},
    {"two fields with blanks", "John , Smith", false, ""},
    {"trailing comma", "abc,", false, ""},
    {"comma only", ",", false, ""},
    {"text after the closing quote", "\"a\"b", false, ""},
    {"comma after the closing quote", "\"a\",b", false, ""},
};

TEST(ParseField, TakesOneFieldOrAsksAgain) {
    for (const FieldRow& row : fieldRows) {
        SCOPED_TRACE(row.name);
        const FieldResult result = parseField(row.reply);
        EXPECT_EQ(result.single, row.single);
        if (row.single) {
            EXPECT_EQ(result.field, row.field);
        }
    }
}

}  // namespace
}  // namespace marvane
