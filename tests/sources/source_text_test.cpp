/*
 * Feeds byte strings to IsValidUtf8 and compares its verdict and, for accepted input, its report
 * of whether a multi-byte sequence occurred. Accepted and rejected rows meet at the limits: F4 8F
 * BF BF is the last code point taken, and F4 90 80 80, one step on, is refused.
 */
#include "sources/source_text.h"

#include <gtest/gtest.h>

namespace quarvel {
namespace {

TEST(Utf8Check, WellFormedOnlyInShortestForm)
{
    struct Row
    {
        const char* name;
        // Built from a literal, so the bytes stop at the first NUL; a row containing one would
        // need an explicit length.
        std::string bytes;
        bool valid;
        bool multiByte;
    } rows[] = {
        {"empty", "", true, false},
        {"ascii", "ball = 1; -- x\n", true, false},
        {"two bytes", "B\xC3\xA9zier", true, true},
        {"three bytes", "\xE2\x82\xAC", true, true},
        {"four bytes", "\xF0\x9F\x98\x80", true, true},
        {"highest code point", "\xF4\x8F\xBF\xBF", true, true},
        {"byte order mark",
         "\xEF\xBB\xBF"
         "a",
         true, true},
        {"latin-1", "caf\xE9", false, false},
        {"lone continuation", "a\x80", false, false},
        {"overlong two", "\xC0\x80", false, false},
        {"overlong three", "\xE0\x80\xAF", false, false},
        {"overlong four", "\xF0\x8F\xBF\xBF", false, false},
        {"surrogate", "\xED\xA0\x80", false, false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false, false},
        {"F5 lead", "\xF5\x80\x80\x80", false, false},
        {"cut short at the end", "ok \xE2\x82", false, false},
        {"bad third byte",
         "\xE2\x82"
         "A",
         false, false},
        {"utf-8 then latin-1", "\xC3\xA9 \xE9", false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Starts as the opposite of the expected flag, so a call that leaves it unset fails.
        bool multi = !r.multiByte;
        EXPECT_EQ(IsValidUtf8(r.bytes.data(), r.bytes.size(), &multi), r.valid);
        if (r.valid) {
            EXPECT_EQ(multi, r.multiByte);
        }
    }
}

}  // namespace
}  // namespace quarvel
