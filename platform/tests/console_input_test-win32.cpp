// The console's input on Windows without a console: key events turned into
// the bytes a raw terminal sends, and what the control handler does with
// Ctrl-C, Ctrl-Break and the end of the console.
#include "console_input-win32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marvane::host::win32 {
namespace {

KEY_EVENT_RECORD key(WORD virtualKey, char16_t unit, bool down = true, WORD repeat = 1, DWORD controlKeys = 0) {
    KEY_EVENT_RECORD record{};
    record.bKeyDown = down;
    record.wRepeatCount = repeat;
    record.wVirtualKeyCode = virtualKey;
    record.uChar.UnicodeChar = static_cast<WCHAR>(unit);
    record.dwControlKeyState = controlKeys;
    return record;
}

struct KeyCase {
    const char* what;
    std::vector<KEY_EVENT_RECORD> events;
    std::string bytes;
};

// Each case starts with a fresh translator: what one event leaves behind (a
// first surrogate half) is part of the case.
const std::vector<KeyCase> keyCases = {
    {"a letter", {key('A', u'a')}, "a"},
    {"a capital, with its shift key first", {key(VK_SHIFT, 0), key('A', u'A', true, 1, SHIFT_PRESSED)}, "A"},
    {"a digit and a blank", {key('1', u'1'), key(VK_SPACE, u' ')}, "1 "},
    {"Enter", {key(VK_RETURN, u'\r')}, "\r"},
    {"Backspace", {key(VK_BACK, u'\b')}, "\x7f"},
    {"Ctrl+H is the other backspace", {key('H', u'\b', true, 1, LEFT_CTRL_PRESSED)}, "\b"},
    {"Delete", {key(VK_DELETE, 0)}, "\033[3~"},
    {"Left", {key(VK_LEFT, 0)}, "\033[D"},
    {"Right", {key(VK_RIGHT, 0)}, "\033[C"},
    {"Up and Down", {key(VK_UP, 0), key(VK_DOWN, 0)}, "\033[A\033[B"},
    {"Home", {key(VK_HOME, 0)}, "\033[H"},
    {"End", {key(VK_END, 0)}, "\033[F"},
    {"Insert, Page Up, Page Down", {key(VK_INSERT, 0), key(VK_PRIOR, 0), key(VK_NEXT, 0)}, "\033[2~\033[5~\033[6~"},
    {"Esc as Windows gives it", {key(VK_ESCAPE, u'\x1b')}, "\033"},
    {"Esc as wine gives it, no character", {key(VK_ESCAPE, 0)}, "\033"},
    {"Ctrl-C as a key, processed input off", {key('C', u'\x03', true, 1, LEFT_CTRL_PRESSED)}, "\x03"},
    {"e acute as UTF-8", {key(0, u'\u00e9')}, "\xc3\xa9"},
    {"a box-drawing character (three bytes)", {key(0, u'\u2550')}, "\xe2\x95\x90"},
    {"a character beyond U+FFFF, its two halves", {key(0, u'\xd83d'), key(0, u'\xde00')}, "\xf0\x9f\x98\x80"},
    {"a key held down repeats", {key('X', u'x', true, 3)}, "xxx"},
    {"an editing key held down repeats", {key(VK_LEFT, 0, true, 2)}, "\033[D\033[D"},
    {"a repeat count of 0 is one key", {key('Y', u'y', true, 0)}, "y"},
    {"key-ups give nothing", {key('A', u'a', false), key(VK_RETURN, u'\r', false), key(VK_ESCAPE, 0, false)}, ""},
    {"a key down and its key up", {key('A', u'a'), key('A', u'a', false)}, "a"},
    {"shift, control, alt and a function key alone",
     {key(VK_SHIFT, 0), key(VK_CONTROL, 0), key(VK_MENU, 0), key(VK_F1, 0)},
     ""},
    {"Alt+129 on the numeric keypad: the character comes with Alt's release",
     {key(VK_MENU, 0, true, 1, LEFT_ALT_PRESSED), key(VK_NUMPAD1, 0, true, 1, LEFT_ALT_PRESSED),
      key(VK_NUMPAD1, 0, false, 1, LEFT_ALT_PRESSED), key(VK_NUMPAD2, 0, true, 1, LEFT_ALT_PRESSED),
      key(VK_NUMPAD2, 0, false, 1, LEFT_ALT_PRESSED), key(VK_NUMPAD9, 0, true, 1, LEFT_ALT_PRESSED),
      key(VK_NUMPAD9, 0, false, 1, LEFT_ALT_PRESSED), key(VK_MENU, u'\u00fc', false)},
     "\xc3\xbc"},
    {"Alt+numpad between typed letters keeps their order",
     {key('A', u'a'), key(VK_MENU, 0, true, 1, LEFT_ALT_PRESSED), key(VK_MENU, u'\u2591', false), key('B', u'b')},
     "a\xe2\x96\x91"
     "b"},
    {"Alt pressed and released alone gives nothing",
     {key(VK_MENU, 0, true, 1, LEFT_ALT_PRESSED), key(VK_MENU, 0, false)},
     ""},
    {"a character on another key's release gives nothing",
     {key(VK_NUMPAD1, u'1', false), key(VK_SHIFT, u'x', false)},
     ""},
    {"a key with neither code nor character", {key(0, 0)}, ""},
    {"a lone second half", {key(0, u'\xde00')}, ""},
    {"a first half then a plain character drops the half", {key(0, u'\xd83d'), key('A', u'a'), key(0, u'\xde00')}, "a"},
    {"a first half then an editing key drops the half",
     {key(0, u'\xd83d'), key(VK_LEFT, 0), key(0, u'\xde00')},
     "\033[D"},
    {"a first half replaced by another", {key(0, u'\xd83d'), key(0, u'\xd83c'), key(0, u'\xdf89')}, "\xf0\x9f\x8e\x89"},
};

TEST(ConsoleKeys, EventsBecomeTheBytesOfARawTerminal) {
    for (const KeyCase& c : keyCases) {
        KeyTranslator translator;
        std::string out;
        for (const KEY_EVENT_RECORD& event : c.events) translator.translate(event, out);
        EXPECT_EQ(out, c.bytes) << c.what;
    }
}

TEST(ConsoleKeys, BytesAreAppendedToWhatIsWaiting) {
    KeyTranslator translator;
    std::string out = "1";
    translator.translate(key('2', u'2'), out);
    translator.translate(key(VK_RETURN, u'\r'), out);
    EXPECT_EQ(out, "12\r");
}

struct ControlCase {
    DWORD event;
    bool childRunning;
    bool keysFromConsole;
    ControlAction action;
};

const char* eventName(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT: return "Ctrl-C";
    case CTRL_BREAK_EVENT: return "Ctrl-Break";
    case CTRL_CLOSE_EVENT: return "close";
    case CTRL_LOGOFF_EVENT: return "log-off";
    case CTRL_SHUTDOWN_EVENT: return "shutdown";
    default: return "?";
    }
}

TEST(ConsoleControl, EachEventInEachState) {
    const std::vector<ControlCase> cases = {
        // At a prompt on the console: a break, which the reader gets as Ctrl-C.
        {CTRL_C_EVENT, false, true, ControlAction::breakKey},
        {CTRL_BREAK_EVENT, false, true, ControlAction::breakKey},
        // While the BBS runs, Ctrl-C and Ctrl-Break are its, whoever reads.
        {CTRL_C_EVENT, true, true, ControlAction::ignore},
        {CTRL_BREAK_EVENT, true, true, ControlAction::ignore},
        {CTRL_C_EVENT, true, false, ControlAction::ignore},
        {CTRL_BREAK_EVENT, true, false, ControlAction::ignore},
        // Keys from a file (or the modes already given back): the default
        // ends the run, after the modes go back.
        {CTRL_C_EVENT, false, false, ControlAction::restoreAndPass},
        {CTRL_BREAK_EVENT, false, false, ControlAction::restoreAndPass},
        // The console goes away: the modes go back, and the process ends.
        {CTRL_CLOSE_EVENT, false, true, ControlAction::restoreAndPass},
        {CTRL_LOGOFF_EVENT, false, true, ControlAction::restoreAndPass},
        {CTRL_SHUTDOWN_EVENT, false, true, ControlAction::restoreAndPass},
        {CTRL_CLOSE_EVENT, false, false, ControlAction::restoreAndPass},
        // ... but not under the BBS, which has the console as it set it.
        {CTRL_CLOSE_EVENT, true, true, ControlAction::pass},
        {CTRL_LOGOFF_EVENT, true, false, ControlAction::pass},
        {CTRL_SHUTDOWN_EVENT, true, true, ControlAction::pass},
    };
    for (const ControlCase& c : cases)
        EXPECT_EQ(controlAction(c.event, c.childRunning, c.keysFromConsole), c.action)
            << eventName(c.event) << (c.childRunning ? ", BBS running" : ", at a prompt")
            << (c.keysFromConsole ? ", console keys" : ", keys from a file");
}

}  // namespace
}  // namespace marvane::host::win32
