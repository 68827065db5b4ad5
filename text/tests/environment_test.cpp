// Which entry of the environment block is a variable's.
#include "text/environment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvane::environment {
namespace {

// The name must match every byte before the first equals sign, so COMSPEC=a=b yields a=b, and an
// entry without that sign is passed over in favour of a later one.
TEST(Environment, TheFirstEntryOfExactlyTheName) {
    struct Row {
        const char* name;
        std::vector<std::string> block;
        // The optional keeps two cases apart: COMSPEC= is set and gives an empty string, while a
        // missing name gives nullopt. Code that treats both alike would lose that difference.
        std::optional<std::string_view> value;
    } const rows[] = {
        {"not there", {"PATH=/bin"}, std::nullopt},
        {"there", {"PATH=/bin", "COMSPEC=/bin/bash"}, "/bin/bash"},
        {"the first wins", {"COMSPEC=/a", "COMSPEC=/b"}, "/a"},
        {"a name's letter case counts", {"comspec=/bin/bash"}, std::nullopt},
        {"a longer name is another", {"COMSPECX=/bin/bash", "COMSPEC=/c"}, "/c"},
        {"a shorter name is another", {"COMSPE=/bin/bash"}, std::nullopt},
        {"the name alone is no entry", {"COMSPEC", "COMSPEC=/c"}, "/c"},
        {"an empty value is set", {"COMSPEC="}, ""},
        {"the value keeps its equals signs", {"COMSPEC=a=b"}, "a=b"},
        {"an empty block", {}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(valueIn(row.block, "COMSPEC"), row.value);
    }
}

}  // namespace
}  // namespace marvane::environment
