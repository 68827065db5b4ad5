#include "roster/presence.h"

#include "roster/channel_plan.h"

namespace marvane {

bool PresenceTest(FileChannels& files, std::string_view rosterFile) {
    using channelPlan::presenceCreate;
    using channelPlan::presenceProbe;
    for (;;) {
        files.close(presenceCreate);
        files.close(presenceProbe);
        // The append open creates a missing file without touching an existing
        // one, so the input open that follows cannot fail for a missing file.
        files.open(presenceCreate, rosterFile, FileMode::append);
        files.open(presenceProbe, rosterFile, FileMode::input);
        const bool empty = files.atEnd(presenceProbe);
        // Removed while both channels still hold the roster locked: a setup
        // run elsewhere cannot have saved names into it since it was found
        // empty. A name that leads to another file by now (another run's
        // roster, saved since) is looked at from the start again: the run
        // must not go on to a setup whose save would cut that roster.
        const bool gone = empty && files.removeWhileOpen(presenceProbe);
        files.close(presenceCreate);
        files.close(presenceProbe);
        if (!empty) return true;
        if (gone) return false;
    }
}

}  // namespace marvane
