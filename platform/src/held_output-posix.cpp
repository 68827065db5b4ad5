#include "held_output-posix.h"

#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ending_hold-posix.h"
#include "platform/host_signals.h"
#include "platform/host_terminal.h"

namespace marvane::host {

namespace {

// Output for a standard output that is no terminal, held until
// writeHeldOutput. The run appends and then counts the bytes in; a
// write-out marks what it hands over before it writes, so an ending
// signal's handler writes out exactly what is left: from `from` to
// `length`.
struct HeldOutput {
    bool holding = false;
    bool handlersInstalled = false;
    char bytes[8192]{};
    volatile sig_atomic_t length = 0;
    volatile sig_atomic_t from = 0;
    // Without handlers (neither stream a terminal) the ending signals are
    // held (host_signals.h) from the first byte held to the write-out, so
    // that none of them ends the run with bytes held.
    bool endingHeld = false;
};

HeldOutput output;

void writeHeldAtExit() { writeHeldOutput(); }

}  // namespace

// A terminal or a reader that has gone away has nowhere to report to. A
// terminal or pipe that another program left non-blocking (the open file
// is shared with it) says EAGAIN when full: wait until it drains, as a
// blocking one would, so that no byte of the screen is lost. Only write()
// and poll(), so a signal handler may use it.
void writeAll(int fd, const char* data, std::size_t size) {
    const int savedErrno = errno;
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size);
        if (done > 0) {
            data += done;
            size -= static_cast<std::size_t>(done);
        } else if (done < 0 && errno == EINTR) {
            continue;
        } else if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, -1) < 0 && errno != EINTR) break;
        } else {
            break;
        }
    }
    errno = savedErrno;
}

void holdStandardOutput() {
    output.holding = true;
    std::atexit(writeHeldAtExit);
}

void noteEndingHandlers() { output.handlersInstalled = true; }

bool outputIsHeld() { return output.length > 0; }

// What is still held, for a run that an ending signal stops. It never waits
// on a reader that stopped reading: each piece goes only where the stream
// has room for it now, and a piece no larger than PIPE_BUF finds room in a
// pipe that polls writable. What does not fit is dropped. Async-signal-safe.
void writeHeldEnding() {
    sig_atomic_t from = output.from;
    const sig_atomic_t to = output.length;
    while (from < to) {
        pollfd p{STDOUT_FILENO, POLLOUT, 0};
        int ready;
        while ((ready = poll(&p, 1, 0)) < 0 && errno == EINTR) {
        }
        if (ready <= 0 || (p.revents & POLLOUT) == 0) return;
        const std::size_t left = static_cast<std::size_t>(to - from);
        const std::size_t piece = left < PIPE_BUF ? left : PIPE_BUF;
        ssize_t done;
        while ((done = ::write(STDOUT_FILENO, output.bytes + from, piece)) < 0 && errno == EINTR) {
        }
        if (done <= 0) return;
        from += static_cast<sig_atomic_t>(done);
    }
}

// Standard output that is no terminal collects a screen here; what does
// not fit goes out at once, after what was held.
void writeOutput(FileHandle out, std::string_view bytes) {
    const int fd = static_cast<int>(out);
    if (!output.holding || fd != STDOUT_FILENO) {
        writeHeldOutput();
        writeAll(fd, bytes.data(), bytes.size());
        return;
    }
    if (bytes.size() > sizeof output.bytes - static_cast<std::size_t>(output.length)) writeHeldOutput();
    if (bytes.size() > sizeof output.bytes) {
        writeAll(fd, bytes.data(), bytes.size());
        return;
    }
    if (bytes.empty()) return;
    if (output.length == 0 && !output.handlersInstalled) {
        // No handler would write it out: the ending signals wait for the
        // write-out instead.
        output.endingHeld = holdEndingSignals() == 0;
    }
    std::memcpy(output.bytes + output.length, bytes.data(), bytes.size());
    // The bytes are whole before a handler can count them in.
    std::atomic_signal_fence(std::memory_order_release);
    output.length = output.length + static_cast<sig_atomic_t>(bytes.size());
}

// With the ending signals held, a write must not wait on a reader that
// stopped reading, or no signal could end the run: a piece goes when the
// stream has room for it now, and one no larger than PIPE_BUF then goes
// without waiting; only where there is none does the wait for room let the
// signals in (ppoll), and one that came meanwhile then ends the run, as the
// reader takes nothing. Else a signal that came meanwhile ends the run once
// they are let in, after the write-out. (Within a hold of the file layer's
// the signals stay out, as for any write then.) What a reader that went away
// cannot take is dropped.
void writeHeldOutput() {
    if (output.length == 0) return;
    const int savedErrno = errno;
    const std::size_t length = static_cast<std::size_t>(output.length);
    const sigset_t* outside = output.endingHeld ? maskOutsideTheOnlyHold() : nullptr;
    std::size_t sent = 0;
    while (sent < length) {
        std::size_t piece = length - sent;
        if (outside) {
            pollfd p{STDOUT_FILENO, POLLOUT, 0};
            int ready = poll(&p, 1, 0);
            if (ready == 0) ready = ppoll(&p, 1, nullptr, outside);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0 || (p.revents & POLLNVAL) != 0) break;
            if (piece > PIPE_BUF) piece = PIPE_BUF;
        }
        // Handed over: a handler that runs from here writes only what follows.
        output.from = static_cast<sig_atomic_t>(sent + piece);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        const ssize_t done = ::write(STDOUT_FILENO, output.bytes + sent, piece);
        if (done > 0) {
            sent += static_cast<std::size_t>(done);
        } else if (done < 0 && errno == EINTR) {
            continue;
        } else if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Left non-blocking by another program: wait for room.
            if (outside) continue;  // the ppoll above waits
            pollfd p{STDOUT_FILENO, POLLOUT, 0};
            if (poll(&p, 1, -1) < 0 && errno != EINTR) break;
        } else {
            break;
        }
    }
    output.length = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    output.from = 0;
    if (output.endingHeld) {
        output.endingHeld = false;
        static_cast<void>(releaseEndingSignals());  // console output does not fail
    }
    errno = savedErrno;
}

}  // namespace marvane::host
