/*
 * Checks which strings pass as a printf format for a single floating value, and what label text
 * comes of them. Two tests feed IsSafeTickFormat formats it must accept or refuse; the third runs
 * FormatTickLabel, whose last argument counts the terminating NUL, so a size of 10 leaves 9
 * characters.
 */
#include "model/tick_format.h"

#include <gtest/gtest.h>

namespace quarvel {
namespace {

TEST(TickFormat, AcceptsOneFloatingConversionAmongLiterals)
{
    const char* safe[] = {"%3.1f",       "%g",   "%.2e", "%-+ #010.3f",
                          "x = %5.2f m", "%f%%", "%%%A", "%99.99G"};
    for (const char* format : safe) {
        SCOPED_TRACE(format);
        EXPECT_EQ(IsSafeTickFormat(format), 1);
    }
}

TEST(TickFormat, RefusesWhatWouldReachPrintfUnsafely)
{
    const char* unsafe[] = {"",    "abc", "%s",      "%n",     "%d",  "%3.1f%3.1f",
                            "%",   "50%", "%10000f", "%.100f", "%*f", "%.*f",
                            "%lf", "%Lf", "%1$f",    "%%",     "%3.1"};
    for (const char* format : unsafe) {
        SCOPED_TRACE(format);
        EXPECT_EQ(IsSafeTickFormat(format), 0);
    }
    // The explicit length 5 keeps the bytes behind the NUL; a check that stopped there would see
    // just "%f".
    EXPECT_EQ(IsSafeTickFormat(std::string("%f\0%s", 5)), 0);
}

TEST(TickFormat, FormatsLikeSnprintfIntoTheLabelBuffer)
{
    EXPECT_EQ(FormatTickLabel("%3.1f", -1.5, 20), "-1.5");
    EXPECT_EQ(FormatTickLabel("%s", -1.5, 20), "-1.5");  // an unsafe format draws with the default
    EXPECT_EQ(FormatTickLabel("%f%%", 2.0, 20), "2.000000%");
    EXPECT_EQ(FormatTickLabel("%20.3f", 1.0, 10), "         ");  // cut to 9 characters
    EXPECT_EQ(FormatTickLabel("%3.1f", 1.0, 1), "");
}

}  // namespace
}  // namespace quarvel
