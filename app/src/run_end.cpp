#include "app/run_end.h"

#include <new>
#include <string>

namespace marvane {

namespace {

void report(Machine& machine, const RunFailure& failure) {
    // Appended piece by piece: "\n" + a temporary trips a false -Wrestrict
    // of g++ 12 at -O3.
    std::string text(1, '\n');
    text += failure.report();
    text += '\n';
    machine.writeDirect(text);
    machine.writeDiagnostic(failure.report());
}

}  // namespace

int endRun(Machine& machine, const std::function<ExitStatus(Machine&)>& stages) {
    ExitStatus status = ExitStatus::failure;
    bool stopped = false;  // a fatal stop or a break
    try {
        // A host that could not be taken over stops the run before any stage.
        machine.checkStart();
        status = stages(machine);
    } catch (const RunFailure& failure) {
        report(machine, failure);
        stopped = true;
    } catch (const RunBreak&) {
        stopped = true;
    } catch (const std::bad_alloc&) {
        // A roster line of hundreds of megabytes under a memory limit: the
        // line read has no limit of its own.
        report(machine, memoryShortage("MARVANE"));
        stopped = true;
    }
    try {
        machine.files.closeAll();
    } catch (const RunFailure& failure) {
        // A stop of its own, unless the run is stopping already: one report.
        if (!stopped) report(machine, failure);
        stopped = true;
    }
    if (stopped) {
        status = ExitStatus::failure;
        if (machine.bothAreConsole()) {
            machine.writeDirect("\nHit any key to return to system");
            machine.waitForKey();
            machine.writeDirect("\n");
        }
    }
    machine.restoreTerminal();
    return static_cast<int>(status);
}

}  // namespace marvane
