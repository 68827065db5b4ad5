// The run's lock table with the host's lock call replaced: refusals the host
// gives only in a race (another program taking the lock in the moment the
// table changes its kind) are made to order.
#include "file_locks.h"

#include <gtest/gtest.h>

#include <vector>

namespace marvane {
namespace {

// What the fake host answers, call by call, and what it was asked.
struct Script {
    std::vector<int> answers;
    std::vector<bool> asked;  // exclusive?
    int closes = 0;
};
Script* script = nullptr;

int scriptedLock(host::FileHandle, bool exclusive) {
    script->asked.push_back(exclusive);
    const std::size_t k = script->asked.size() - 1;
    return k < script->answers.size() ? script->answers[k] : 0;
}
int countedClose(host::FileHandle) {
    ++script->closes;
    return 0;
}

TEST(FileLocks, StrengtheningAndItsRefusals) {
    constexpr int busy = 11;
    struct Row {
        const char* name;
        std::vector<int> answers;  // shared first, then exclusive, then the shared one again
        int error;
        bool lockLost;
        FileLocks::Hold held;
        std::size_t calls;
    } rows[] = {
        {"shared, then exclusive", {0, 0}, 0, false, FileLocks::Hold::exclusive, 2},
        {"the exclusive refused: shared again", {0, busy, 0}, busy, false, FileLocks::Hold::shared, 3},
        {"the exclusive refused and the shared one too: no lock",
         {0, busy, busy},
         busy,
         true,
         FileLocks::Hold::none,
         3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Script s{row.answers, {}, 0};
        script = &s;
        {
            FileLocks locks(FileLocks::HostCalls{scriptedLock, countedClose});
            FileLocks::SharedFile& file = locks.add(1, 2, 7, host::Access::readWrite);
            locks.join(file);
            ASSERT_EQ(locks.strengthen(file, false).error, 0);
            // Already held: no host call.
            ASSERT_EQ(locks.strengthen(file, false).error, 0);
            const FileLocks::Outcome outcome = locks.strengthen(file, true);
            EXPECT_EQ(outcome.error, row.error);
            EXPECT_EQ(outcome.lockLost, row.lockLost);
            EXPECT_EQ(file.lock, row.held);
            EXPECT_EQ(s.asked.size(), row.calls);
            EXPECT_EQ(s.asked.back(), row.calls == 2);
            locks.join(file);
            EXPECT_EQ(locks.leave(file), 0);
            EXPECT_EQ(s.closes, 0) << "closed while a channel still holds it";
            EXPECT_EQ(locks.find(1, 2), &file);
            EXPECT_EQ(locks.leave(file), 0);
            EXPECT_EQ(s.closes, 1);
            EXPECT_EQ(locks.find(1, 2), nullptr);
        }
        EXPECT_EQ(s.closes, 1) << "closed twice";
        script = nullptr;
    }
}

}  // namespace
}  // namespace marvane
