// The field rule of one-field input: what a reply to the menu's prompt
// means.
#pragma once

#include <string>
#include <string_view>

namespace marvane {

// One field of a reply: leading spaces, tabs and line feeds skipped; a
// quoted field is the text up to the next quote (or the end), blanks and
// commas included; otherwise the text up to the first comma with trailing
// spaces (not tabs) removed. `single` is false when anything but spaces, tabs
// and line feeds follows the field: a comma and more, or text after a closing
// quote.
struct FieldResult {
    bool single = true;  // false: "Redo from start"
    std::string field;
};
FieldResult parseField(std::string_view reply);

}  // namespace marvane
