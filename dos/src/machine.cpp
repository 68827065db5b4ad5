#include "dos/machine.h"

#include <cstdio>

#include "failure_for_host.h"
#include "platform/host_process.h"
#include "platform/host_terminal.h"

namespace marvane {

namespace {

constexpr std::string_view processModule = "PROCESS";

// The value of the first entry that begins exactly (letter case included)
// with `name` and "=".
std::optional<std::string_view> valueIn(const std::vector<std::string>& environment, std::string_view name) {
    for (const std::string& entry : environment) {
        const std::string_view e(entry);
        if (e.size() > name.size() && e.substr(0, name.size()) == name && e[name.size()] == '=')
            return e.substr(name.size() + 1);
    }
    return std::nullopt;
}

// The no-colour convention: NO_COLOR set to anything but the empty text.
bool noColourAsked(const std::vector<std::string>& environment) {
    const std::optional<std::string_view> value = valueIn(environment, "NO_COLOR");
    return value && !value->empty();
}

}  // namespace

std::string commandTailOf(int argc, char** argv) { return host::commandTail(argc, argv); }

RunSetup hostRun(int argc, char** argv) {
    const host::ProcessStart start = host::startProcess();
    RunSetup setup;
    setup.commandTail = commandTailOf(argc, argv);
    setup.pipeSignalWasDefault = start.pipeSignalWasDefault;
    setup.fileSizeSignalWasDefault = start.fileSizeSignalWasDefault;
    const host::TerminalKinds kinds = host::detectTerminal();
    host::takeOverTerminal(kinds);
    setup.environment = host::environmentBlock();
    setup.io = ConsoleIo{host::standardInput(), host::standardOutput(), kinds.escapes,
                         kinds.inputIsTerminal, kinds.utf8, !noColourAsked(setup.environment)};
    setup.errors = host::standardError();
    return setup;
}

Machine::Machine(RunSetup setup) : console(setup.io), setup_(std::move(setup)) {}

std::optional<std::string> Machine::environmentValue(std::string_view name) const {
    const std::optional<std::string_view> value = valueIn(setup_.environment, name);
    if (!value) return std::nullopt;
    return std::string(*value);
}

InterpreterConvention Machine::interpreter() const {
    host::Interpreter host = host::defaultInterpreter();
    return InterpreterConvention{std::move(host.program), std::move(host.commandSwitch)};
}

void Machine::runProgram(const std::string& program, const std::vector<std::string>& arguments) {
    // The BBS gets the terminal exactly as it was before Marvane started.
    host::restoreTerminal();
    const int error = host::runAndWait(program, arguments,
                                       host::ProcessStart{setup_.pipeSignalWasDefault, setup_.fileSizeSignalWasDefault});
    if (error == 0) return;
    // Nothing was started: the terminal goes back to the run for the stop.
    host::resumeTerminal();
    FatalStop(failureForHostError(error, HostOperation::spawn), FailureSite{processModule, 0, error});
}

void Machine::writeDirect(std::string_view text) {
    std::fflush(stdout);
    host::writeOutput(setup_.io.out, text);
}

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

bool Machine::bothAreConsole() const {
    return host::isTerminal(setup_.io.in) && host::isTerminal(setup_.io.out);
}

void Machine::waitForKey() { host::waitForKey(setup_.io.in); }

void Machine::restoreTerminal() { host::restoreTerminal(); }

}  // namespace marvane
