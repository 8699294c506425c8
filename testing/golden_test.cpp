// The golden comparisons name the difference: the first differing line of a text, and each
// differing value of a JSON line by its pointer.

#include "testing/golden.h"

#include <gtest/gtest.h>

namespace testing_support {
namespace {

struct DifferenceCase
{
    const char* Name;
    std::string Golden;
    std::string Output;
    std::string Expected;
};

TEST(GoldenTest, TextDifferenceNamesTheFirstDifferingLine)
{
    const DifferenceCase cases[] = {
        {"same", "a\nb\n", "a\nb\n", ""},
        {"second line", "a\nb\nc\n", "a\nB\nc\n",
         "line 2 differs (golden, then output):\n  b\n  B\n"},
        {"output shorter", "a\nb\n", "a\n",
         "line 2 differs (golden, then output):\n  b\n  (no line)\n"},
        {"output longer", "a\n", "a\nz\n",
         "line 2 differs (golden, then output):\n  (no line)\n  z\n"},
        {"last line end", "a\n", "a",
         "the texts differ only in their last line end (golden has one)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(TextDifference(c.Golden, c.Output), c.Expected);
    }
}

TEST(GoldenTest, JsonLinesDifferenceNamesEachValueByItsPointer)
{
    const DifferenceCase cases[] = {
        {"same", "{\"a\":1}\n", "{\"a\":1}\n", ""},
        {"nested value", "{\"result\":{\"LineEnds\":\"CRLF\"}}\n",
         "{\"result\":{\"LineEnds\":\"mixed\"}}\n",
         "golden != output:\nline 1: /result/LineEnds: \"CRLF\" != \"mixed\"\n"},
        {"second line, two values", "{}\n{\"a\":1,\"b\":[1,2]}\n", "{}\n{\"a\":2,\"b\":[1,3]}\n",
         "golden != output:\nline 2: /a: 1 != 2\nline 2: /b/1: 2 != 3\n"},
        {"key only in the output", "{\"a\":1}\n", "{\"a\":1,\"stop_code\":null}\n",
         "golden != output:\nline 1: /stop_code: (none) != null\n"},
        {"key order", "{\"a\":1,\"b\":2}\n", "{\"b\":2,\"a\":1}\n",
         "golden != output:\nline 1: the same values, written differently from column 3\n"},
        {"not JSON", "{\"a\":1}\n", "oops\n", "golden != output:\nline 1: {\"a\":1}\n  != oops\n"},
        {"missing line", "{}\n{}\n", "{}\n", "golden != output:\nline 2: {}\n  != (no line)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(JsonLinesDifference(c.Golden, c.Output), c.Expected);
    }
}

} // namespace
} // namespace testing_support
