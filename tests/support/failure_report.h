// Checking failures as the values they are: the report a statement's
// RunFailure would put on the screen.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "dos/failure.h"

namespace marvane::testing {

// The report line of the RunFailure that `statement` throws; a note saying
// so when it throws none, or a break instead.
template <typename Statement>
std::string failureReport(Statement&& statement) {
    try {
        statement();
    } catch (const RunFailure& failure) {
        return failure.report();
    } catch (const RunBreak&) {
        return "(a break, no failure)";
    }
    return "(no failure)";
}

}  // namespace marvane::testing

// `statement` throws the failure whose report line is `report`.
#define EXPECT_FAILURE(statement, report) EXPECT_EQ(::marvane::testing::failureReport([&] { statement; }), report)
