// The POSIX terminal's output on its own: a stream that another program
// left non-blocking loses nothing.
#include "platform/host_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace marvane::host {
namespace {

// A pipe whose open file another program made non-blocking (the flag is
// the open file's, shared by every process that holds it): a full pipe says
// EAGAIN, and the screen must wait for the reader, not drop what is left.
TEST(PosixTerminal, OutputToANonBlockingPipeWaitsForTheReader) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK), 0);
    std::string sent;
    for (int i = 0; sent.size() < 1024 * 1024; ++i) sent += "row " + std::to_string(i) + "\r\n";
    std::string received;
    std::thread reader([&] {
        // Late, and slow: the pipe fills up many times over.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(ends[0], buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<std::size_t>(n));
    });
    writeOutput(ends[1], sent);
    ::close(ends[1]);
    reader.join();
    ::close(ends[0]);
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent);
}

}  // namespace
}  // namespace marvane::host
