// Runs marvane.exe with standard input and output redirected to pipes, as
// the POSIX helper of the same name does: the keys from a byte string, the
// output as it comes. Only what a Windows process has is offered; an option
// that needs POSIX (resource limits, signals, another user, a wrapper) makes
// the run throw, so that no test passes by having it quietly left out.
#include "tests/support/redirected_run.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <stdexcept>
#include <thread>

namespace marvane::testing {

namespace {

std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
    return out;
}

// One argument as the C runtime's parser reads it back.
void appendQuoted(std::wstring& line, const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') line.append(backslashes * 2 + 1, L'\\');
        else line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::wstring upper(std::wstring name) {
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
    return name;
}

// This process's environment with the run's changes; names without regard
// to case, as Windows has them.
std::wstring environmentFor(const RunOptions& options) {
    std::vector<std::wstring> entries;
    if (wchar_t* strings = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = strings; *entry; entry += wcslen(entry) + 1) entries.emplace_back(entry);
        FreeEnvironmentStringsW(strings);
    }
    auto nameOf = [](const std::wstring& entry) { return upper(entry.substr(0, entry.find(L'=', 1))); };
    auto drop = [&](const std::wstring& name) {
        const std::wstring key = upper(name);
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const std::wstring& e) { return nameOf(e) == key; }),
                      entries.end());
    };
    for (const std::string& name : options.unset) drop(wide(name));
    for (const auto& [name, value] : options.environment) {
        drop(wide(name));
        entries.push_back(wide(name) + L"=" + wide(value));
    }
    std::sort(entries.begin(), entries.end(),
              [&](const std::wstring& a, const std::wstring& b) { return nameOf(a) < nameOf(b); });
    std::wstring block;
    for (const std::wstring& entry : entries) {
        block += entry;
        block += L'\0';
    }
    block += L'\0';
    return block;
}

void readAll(HANDLE from, std::string& into) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0) into.append(buffer, got);
}

struct Pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    // `childEnd`: the end the program inherits.
    explicit Pipe(bool childReads) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        if (!CreatePipe(&read, &write, &inherit, 0)) throw std::runtime_error("CreatePipe failed");
        SetHandleInformation(childReads ? write : read, HANDLE_FLAG_INHERIT, 0);
    }
    ~Pipe() {
        close(read);
        close(write);
    }
    static void close(HANDLE& handle) {
        if (handle) CloseHandle(handle);
        handle = nullptr;
    }
};

}  // namespace

std::string marvaneBinary() {
    const char* path = std::getenv("MARVANE_BINARY");
    if (!path || !*path) throw std::runtime_error("MARVANE_BINARY is not set");
    return path;
}

std::vector<std::string> nobodyPrefix() { throw std::runtime_error("no other user on this host"); }

RedirectedRun runRedirected(const RunOptions& options) {
    if (!options.wrapper.empty() || options.asNobody || options.fileSizeLimit >= 0 || options.addressSpaceLimit >= 0 ||
        !options.ignoredSignals.empty() || options.inputUnreadable || options.outputReaderGone)
        throw std::runtime_error("a redirected run on Windows has no such option");

    // The build names the program by its host path; the system's own lookup
    // makes it a Windows one (Z:\...).
    const std::wstring given = wide(marvaneBinary());
    wchar_t full[MAX_PATH];
    if (GetFullPathNameW(given.c_str(), MAX_PATH, full, nullptr) == 0)
        throw std::runtime_error("cannot find " + marvaneBinary());
    std::wstring line;
    appendQuoted(line, full);
    for (const std::string& argument : options.arguments) {
        line += L' ';
        appendQuoted(line, wide(argument));
    }
    std::wstring environment = environmentFor(options);
    const std::wstring directory = wide(options.directory);

    Pipe in(true), out(false), err(false);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.read;
    startup.hStdOutput = out.write;
    startup.hStdError = options.errorsToOutput ? out.write : err.write;
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(full, line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, environment.data(),
                        directory.empty() ? nullptr : directory.c_str(), &startup, &child))
        throw std::runtime_error("CreateProcessW failed: " + std::to_string(GetLastError()));
    CloseHandle(child.hThread);
    // Only the program holds these ends now: the pipes end when it does.
    Pipe::close(in.read);
    Pipe::close(out.write);
    Pipe::close(err.write);

    RedirectedRun result;
    std::thread keys([&] {
        if (!options.inputClosed) {
            std::size_t written = 0;
            while (written < options.input.size()) {
                DWORD done = 0;
                if (!WriteFile(in.write, options.input.data() + written,
                               static_cast<DWORD>(options.input.size() - written), &done, nullptr))
                    break;
                written += done;
            }
        }
        Pipe::close(in.write);
    });
    std::thread output([&] { readAll(out.read, result.output); });
    std::thread errors([&] { readAll(err.read, result.errors); });
    if (WaitForSingleObject(child.hProcess, static_cast<DWORD>(options.timeoutSeconds) * 1000) != WAIT_OBJECT_0)
        TerminateProcess(child.hProcess, 128 + 9);
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hProcess);
    keys.join();
    output.join();
    errors.join();
    result.exitStatus = static_cast<int>(code);
    return result;
}

}  // namespace marvane::testing
