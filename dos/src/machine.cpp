#include "dos/machine.h"

#include "failure_for_host.h"
#include "platform/host_charset.h"
#include "platform/host_process.h"
#include "platform/host_terminal.h"
#include "text/environment.h"

namespace marvane {

namespace {

constexpr std::string_view processModule = "PROCESS";
constexpr std::string_view consoleModule = "CONSOLE";

// The no-colour convention: NO_COLOR set to anything but the empty text.
bool noColourAsked(const std::vector<std::string>& block) {
    const std::optional<std::string_view> value = environment::valueIn(block, "NO_COLOR");
    return value && !value->empty();
}

}  // namespace

std::string commandTailOf(int argc, char** argv) { return host::commandTail(argc, argv); }

RunSetup takeOverHost(int argc, char** argv) {
    host::startProcess();
    RunSetup setup;
    setup.commandTail = commandTailOf(argc, argv);
    const host::TerminalKinds kinds = host::detectTerminal();
    host::takeOverTerminal(kinds);
    if (const int error = host::rawModeRefusal())
        setup.refusedStart.emplace(Failure::deviceIOError, FailureSite{consoleModule, 0, error});
    setup.environment = host::environmentBlock();
    setup.io = ConsoleIo{host::standardInput(),
                         host::standardOutput(),
                         kinds.escapes,
                         kinds.inputIsTerminal,
                         !noColourAsked(setup.environment),
                         host::localeCharset(),
                         kinds.eraseWithBlanks};
    setup.errors = host::standardError();
    return setup;
}

Machine::Machine(RunSetup setup) : console(setup.io), setup_(std::move(setup)) {}

void Machine::checkStart() const {
    if (setup_.refusedStart) throw *setup_.refusedStart;
}

std::optional<std::string> Machine::environmentValue(std::string_view name) const {
    const std::optional<std::string_view> value = environment::valueIn(setup_.environment, name);
    if (!value) return std::nullopt;
    return std::string(*value);
}

void Machine::runCommand(const std::string& command) {
    const host::Invocation invocation =
        host::commandInvocation(command, environment::valueIn(setup_.environment, "COMSPEC"));
    // The BBS gets the terminal exactly as it was before Marvane started.
    host::restoreTerminal();
    const host::RunOutcome outcome = host::runAndWait(invocation);
    // A BBS that ends with the terminal raw, or is killed before it could
    // put it back, does not leave it so for the shell.
    host::putBackFoundSettings();
    if (outcome.startError == 0 && outcome.waitError == 0) return;
    // The terminal goes back to the run for the stop.
    host::resumeTerminal();
    if (outcome.startError != 0)
        FatalStop(failureForHostError(outcome.startError, HostOperation::spawn),
                  FailureSite{processModule, 0, outcome.startError});
    // Not waited for to its end: the run cannot say that the BBS has run.
    FatalStop(Failure::deviceIOError, FailureSite{processModule, 0, outcome.waitError});
}

void Machine::writeDirect(std::string_view text) { host::writeOutput(setup_.io.out, text); }

void Machine::writeDiagnostic(std::string_view line) {
    if (host::isTerminal(setup_.io.out)) return;
    // The same file twice (2>&1, one pipe): the report is there already.
    host::FileStatus out, errors;
    if (host::handleStatus(setup_.io.out, out) == 0 && host::handleStatus(setup_.errors, errors) == 0 &&
        out.device == errors.device && out.id == errors.id)
        return;
    std::string text(line);
    text += '\n';
    host::writeOutput(setup_.errors, text);
}

bool Machine::bothAreConsole() const { return host::isTerminal(setup_.io.in) && host::isTerminal(setup_.io.out); }

void Machine::waitForKey() { host::waitForKey(setup_.io.in); }

void Machine::restoreTerminal() { host::restoreTerminal(); }

}  // namespace marvane
