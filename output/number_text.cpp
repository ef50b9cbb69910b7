#include "output/number_text.h"

#include <charconv>

namespace quarvel {

int NumberText(double value, char (&text)[kNumberTextSize])
{
    // "%.9g" of a double takes at most 16 characters ("-1.23456789e+308"); inf and nan fewer.
    const std::to_chars_result r =
        std::to_chars(text, text + kNumberTextSize - 1, value, std::chars_format::general, 9);
    *r.ptr = '\0';
    return static_cast<int>(r.ptr - text);
}

}  // namespace quarvel
