/*
 * Table tests for the version text rules. isValidToolVersion accepts only two or three
 * dot-separated decimal parts with nothing around them. compareVersions compares those parts as
 * numbers, counting a missing part as zero, and returns -1, 0 or 1.
 */
#include "update/ToolVersion.h"

#include <gtest/gtest.h>

using namespace PulzConfig;

namespace
{
struct Reply
{
    const char* text;
    bool valid;
};

TEST (ToolVersion, AcceptsOnlyTwoOrThreeShortDecimalParts)
{
    const Reply replies[] = {
        {"1.0", true},
        {"1.0.2", true},
        {"123456789.0.999999999", true},
        {"2", false},
        {"1.0.1.4", false},
        {"1.2.0-beta", false},
        {"1..2", false},
        {"1.0.", false},
        {".1.0", false},
        {"1234567890.0", false},
        {"1.0.1234567890", false},
        {"", false},
        {" 1.2.0", false},
        {"1.2.0\n", false},
        {"+1.2", false},
        {"<html>1.2</html>", false},
    };
    for (const auto& r : replies)
        EXPECT_EQ (isValidToolVersion (r.text), r.valid) << '"' << r.text << '"';
}

struct Comparison
{
    const char* a;
    const char* b;
    int expected;
};

TEST (ToolVersion, ComparesPartsAsNumbersWithMissingPartsZero)
{
    // The parts are compared as numbers, not as text. So "1.0.10" beats "1.0.1" because 10 > 1,
    // "1.10" beats "1.9", and "01" equals 1.
    const Comparison comparisons[] = {
        {"1.0.2", "1.0.1", 1}, {"1.1", "1.0.1", 1},   {"1.0.10", "1.0.1", 1}, {"2.0.0", "1.0.1", 1},
        {"1.0", "1.0.1", -1},  {"1.0.1", "1.0.1", 0}, {"1.0", "1.0.0", 0},    {"1.1", "1.1.0", 0},
        {"1.10", "1.9", 1},    {"1.9", "1.10", -1},   {"0.9.9", "1.0", -1},   {"1.0.1", "1.0.01", 0},
    };
    for (const auto& c : comparisons)
        EXPECT_EQ (compareVersions (c.a, c.b), c.expected) << c.a << " vs " << c.b;
}
} // namespace
