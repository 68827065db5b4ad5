// The two banner texts, fixed once for the whole program.
#pragma once

#include <string_view>

namespace marvane {

inline constexpr std::string_view versionText = "1.10";
inline constexpr std::string_view copyrightNotice =
    "Copyright (C) 2026 The Marvane Developers. Free to use and share.";

// The roster, a bare name resolved against the current directory.
inline constexpr std::string_view rosterFileName = "MARVANE.DAT";

}  // namespace marvane
