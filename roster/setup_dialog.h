// The first-run configuration: asks for up to ten user names and saves them
// as the roster file. Ends the run; the login menu comes at the next run.
#pragma once

namespace marvane {

[[noreturn]] void SetupDialog();

}  // namespace marvane
