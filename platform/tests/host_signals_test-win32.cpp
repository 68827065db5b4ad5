// The guard between a write-out and the console control handler that ends
// the process (host_signals-win32.h), with threads in the roles of the run
// and of the handler. The guard is the process's own state, and the close
// leaves it ending for good: that test comes last.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "host_signals-win32.h"
#include "platform/host_signals.h"

namespace marvane::host {
namespace {

using namespace std::chrono_literals;

// Waits up to `limit` for `flag`; true if it came.
bool comes(const std::atomic<bool>& flag, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!flag && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    return flag;
}

// Without a close, a write-out holds nothing up.
TEST(WindowsEndAfterWriteOut, AWriteOutAloneReturns) {
    ASSERT_EQ(holdEndingSignals(), 0);
    EXPECT_EQ(releaseEndingSignals(), 0);
}

// A close of the console in the middle of a write-out: the handler waits
// for it to end, the writer goes no further than the end of its write-out,
// and a write-out that would start afterwards never starts.
TEST(WindowsEndAfterWriteOut, TheHandlerWaitsForTheWriteOutAndNothingFollows) {
    std::atomic<bool> holding{false}, finish{false}, released{false};
    std::thread([&] {
        ASSERT_EQ(holdEndingSignals(), 0);
        holding = true;
        while (!finish) std::this_thread::sleep_for(5ms);
        static_cast<void>(releaseEndingSignals());
        released = true;  // never: the process ends first
    }).detach();
    ASSERT_TRUE(comes(holding, 5s));

    std::atomic<bool> ended{false};
    std::thread([&] {
        win32::endAfterWriteOut();
        ended = true;
    }).detach();
    EXPECT_FALSE(comes(ended, 300ms)) << "the handler went on while the file was being written";

    finish = true;
    EXPECT_TRUE(comes(ended, 5s)) << "the handler still waits after the write-out ended";
    EXPECT_FALSE(comes(released, 200ms)) << "the run went on past its write-out while the process ends";

    std::atomic<bool> started{false};
    std::thread([&] {
        EXPECT_EQ(holdEndingSignals(), 0);
        started = true;
    }).detach();
    EXPECT_FALSE(comes(started, 300ms)) << "a write-out started after the handler let the process end";
}

}  // namespace
}  // namespace marvane::host
