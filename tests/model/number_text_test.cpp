/*
 * Pins down how floats and ints turn into text and back, one direction per test, with a final loop
 * sending floats through both. The separator is either passed in or taken from the numeric locale,
 * so the test of the default forms sets that locale first. The remaining tests cover the unhappy
 * inputs: trailing junk, empty text and values out of range.
 */
#include "model/number_text.h"

#include <cfloat>
#include <clocale>
#include <cmath>
#include <gtest/gtest.h>

namespace quarvel {
namespace {

TEST(NumberTextTest, FloatTextHasSevenSignificantDigitsAndOnlyATrailingCommaGetsAZero)
{
    struct Case
    {
        float value;
        const char* point;
        const char* comma;
    };
    const Case cases[] = {
        {2.5f, "2.5", "2,5"},
        {10.0f, "10.", "10,0"},  // a whole number ends with the separator; a comma gets a 0
        {0.0f, "0.", "0,0"},
        {-3.0f, "-3.", "-3,0"},
        {0.1f, "0.1", "0,1"},  // not 0.1000000015
        {1.0f / 3.0f, "0.3333333", "0,3333333"},
        {1234567.0f, "1234567.", "1234567,0"},
        {12345678.0f, "1.234568e+07", "1,234568e+07"},
        {1e10f, "1e+10", "1e+10"},
        {0.0001f, "0.0001", "0,0001"},
        {-0.00001f, "-1e-05", "-1e-05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        EXPECT_EQ(FloatToText(c.value, '.'), c.point);
        EXPECT_EQ(FloatToText(c.value, ','), c.comma);
    }
}

TEST(NumberTextTest, DefaultConversionsFollowTheCurrentLocale)
{
    // The locale belongs to the whole process, so it is set before the first conversion that takes
    // no separator; a failed call would leave the expectations below without a basis.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "C"), nullptr);
    EXPECT_EQ(CurrentDecimalSeparator(), '.');
    EXPECT_EQ(FloatToText(2.5f), "2.5");
    EXPECT_EQ(FloatToText(10.0f), "10.");
    EXPECT_EQ(TextToFloat(std::string("2.5")), 2.5f);
}

TEST(NumberTextTest, TextToFloatReadsLikeAtofAndRoundsToSinglePrecision)
{
    struct Case
    {
        const char* text;
        char separator;
        float value;
    };
    const Case
        cases[] =
            {
                {"2.5", '.', 2.5f},   {"  -7.25xyz", '.', -7.25f}, {"abc", '.', 0.0f},
                {"", '.', 0.0f},      {"1e3", '.', 1000.0f},       {"2,5", ',', 2.5f},
                {"2.5", ',', 2.0f},  // a point is no separator under a comma locale
                {"10,0", ',', 10.0f}, {"0.1", '.', 0.1f},
            };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextToFloat(c.text, c.separator), c.value);
    }
    // Rounding to nearest: just above the largest float still rounds down to it.
    EXPECT_EQ(TextToFloat("3.4028235e38", '.'), FLT_MAX);
    EXPECT_EQ(TextToFloat("-3.4028235e38", '.'), -FLT_MAX);
    EXPECT_TRUE(std::isinf(TextToFloat("3.4028236e38", '.')));
    EXPECT_TRUE(std::isinf(TextToFloat("1e300", '.')));
    EXPECT_TRUE(std::isinf(TextToFloat(std::string("-1e300"))));
    // Every text shown reads back as the same float.
    for (float v : {2.5f, 1.0f / 3.0f, 123.456f, -0.001f, 7e-9f}) {
        // The digits are compared with what std::stof makes of them rather than with v, because
        // seven significant digits need not identify a float exactly.
        EXPECT_EQ(TextToFloat(FloatToText(v, ','), ','), std::stof(FloatToText(v, '.'))) << v;
    }
}

TEST(NumberTextTest, IntegerTexts)
{
    EXPECT_EQ(IntToText(-42), "-42");
    EXPECT_EQ(TextToInt(" 25 lines"), 25);
    EXPECT_EQ(TextToInt("x"), 0);
    // Integers out of range stop at the nearest limit instead of wrapping, unlike floats, which
    // become infinite.
    EXPECT_EQ(TextToInt("99999999999"), 2147483647);
    // The minimum is written as a subtraction because 2147483648 does not fit an int before the
    // minus is applied.
    EXPECT_EQ(TextToInt("-99999999999"), -2147483647 - 1);
}

}  // namespace
}  // namespace quarvel
