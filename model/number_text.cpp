#include "model/number_text.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace quarvel {

namespace {

// Rounds to single precision (to nearest): a magnitude that rounds past FLT_MAX, that is from
// halfway between FLT_MAX and 2^128 on, becomes infinite.
float RoundToFloat(double d)
{
    constexpr double kOverflow = 0x1.ffffffp+127;  // FLT_MAX + half its last step
    if (std::fabs(d) >= kOverflow) {
        return d > 0 ? HUGE_VALF : -HUGE_VALF;
    }
    return static_cast<float>(d);
}

}  // namespace

char CurrentDecimalSeparator()
{
    const lconv* conv = std::localeconv();
    return conv != nullptr && conv->decimal_point != nullptr && conv->decimal_point[0] != '\0'
               ? conv->decimal_point[0]
               : '.';
}

std::string FloatToText(float v, char decimalSeparator)
{
    // Seven significant digits in the shortest of fixed and exponent form, trailing zeros
    // dropped: what gcvt gives. Formatted without the locale, then given its separator.
    char buf[64];
    const auto r =
        std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::general, 7);
    std::string text(buf, r.ptr);
    if (text.find_first_not_of("+-0123456789.e") != std::string::npos) {
        return text;  // inf, nan
    }
    const size_t point = text.find('.');
    if (point != std::string::npos) {
        text[point] = decimalSeparator;
    } else if (text.find('e') == std::string::npos) {
        // gcvt ends a whole number with the separator ("10."); a text that ends with a comma
        // gets a "0", so 10 reads "10," + "0" = "10,0" but stays "10." with a point.
        text += decimalSeparator;
        if (decimalSeparator == ',') {
            text += '0';
        }
    }
    return text;
}

std::string FloatToText(float v)
{
    return FloatToText(v, CurrentDecimalSeparator());
}

float TextToFloat(const std::string& text)
{
    return RoundToFloat(std::atof(text.c_str()));
}

float TextToFloat(const std::string& text, char decimalSeparator)
{
    // atof under a locale with this separator: a '.' is then no separator and ends the number.
    std::string s = text;
    if (decimalSeparator != '.') {
        for (char& c : s) {
            if (c == '.') {
                c = '\x01';
            } else if (c == decimalSeparator) {
                c = '.';
            }
        }
    }
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    const double d = cLocale != static_cast<locale_t>(0) ? strtod_l(s.c_str(), nullptr, cLocale)
                                                         : std::strtod(s.c_str(), nullptr);
    return RoundToFloat(d);
}

std::string IntToText(int v)
{
    return std::to_string(v);
}

int TextToInt(const std::string& text)
{
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

}  // namespace quarvel
