// Every file channel the program opens, in one table, so that two uses of a
// number are seen side by side. Each channel is closed before its number is
// used again. The table lives with the roster, the lowest module that every
// stage of a run may see.
#pragma once

#include "dos/file_channels.h"

namespace marvane::channelPlan {

// The presence test's pair, open only inside it.
inline constexpr FileChannel presenceCreate = 5;
inline constexpr FileChannel presenceProbe = 6;
// The roster: read by the login menu, written by the setup dialog.
inline constexpr FileChannel roster = 1;
// The hand-off: the user's template (after the roster is closed) and the
// BBS's exit-information file.
inline constexpr FileChannel userTemplate = 1;
inline constexpr FileChannel exitInfo = 2;

}  // namespace marvane::channelPlan
