// STUB: replaced by the console work.
#include "platform/console.h"

#include <unistd.h>

#include <memory>
#include <string>

namespace marvane {

namespace {
std::unique_ptr<Console> theConsole;
// The `!` is there because GCC still warns about an ignored result of write when it is merely cast
// to void.
void put(int fd, std::string_view s) { (void)!::write(fd, s.data(), s.size()); }
}  // namespace

Console& console() {
    if (!theConsole) theConsole = std::make_unique<Console>(ConsoleIo{});
    return *theConsole;
}

// Destroys the console in place before, so a reference obtained earlier from console() must not be
// used afterwards.
void installConsole(ConsoleIo io) { theConsole = std::make_unique<Console>(io); }

Console::Console(ConsoleIo io) : io_(io) {}
void Console::clearScreen() {}
void Console::setColours(int f, int b) { colours_.foreground = f; colours_.background = b; }
void Console::setColours(int f, int b, int border) { setColours(f, b); colours_.border = border; }
void Console::write(std::string_view t) { put(io_.out, t); }
void Console::writeLine(std::string_view t) { put(io_.out, t); put(io_.out, "\n"); }
// Reading one byte at a time leaves what follows the newline for a program started later. End of
// input or a read error also ends the line, possibly empty.
std::string Console::readLine(std::string_view prompt) {
    write(prompt);
    std::string line;
    char c;
    while (::read(io_.in, &c, 1) == 1 && c != '\n') line += c;
    return line;
}
std::string Console::readField(std::string_view prompt) { return parseField(readLine(prompt)).field; }
FieldResult parseField(std::string_view reply) { return {true, std::string(reply)}; }

}  // namespace marvane
