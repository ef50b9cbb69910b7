/*
 * Checks that a printf format takes exactly one double, and writes a tick label with it or with
 * the default format. FormatTickLabel runs IsSafeTickFormat before every snprintf, because
 * snprintf reads its arguments as the format dictates.
 */
#include "model/tick_format.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace quarvel {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Skips up to two digits at text[i]; false when a third follows.
bool SkipShortNumber(const std::string& text, size_t& i)
{
    // The whole run of digits is consumed before it is judged. No digits at all also passes, which
    // allows "%f" and "%.f", while "%123f" is refused.
    size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) {
        ++i;
        ++digits;
    }
    return digits <= 2;
}

}  // namespace

int IsSafeTickFormat(const std::string& format)
{
    int conversions = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '\0') {
            return 0;  // printf would stop here; the rest would be silently dropped
        }
        if (format[i] != '%') {
            continue;
        }
        ++i;
        if (i < format.size() && format[i] == '%') {
            continue;
        }
        while (i < format.size() && std::strchr("-+ #0", format[i]) != nullptr) {
            ++i;
        }
        if (!SkipShortNumber(format, i)) {
            return 0;
        }
        if (i < format.size() && format[i] == '.') {
            ++i;
            if (!SkipShortNumber(format, i)) {
                return 0;
            }
        }
        // A format that ends inside a conversion, such as "%3.", is refused here, and so is a
        // length modifier as in "%lf".
        if (i >= format.size() || std::strchr("fFeEgGaA", format[i]) == nullptr) {
            return 0;
        }
        ++conversions;
    }
    return conversions == 1 ? 1 : 0;
}

std::string FormatTickLabel(const std::string& format, double value, int bufferBytes)
{
    if (bufferBytes < 2) {
        return std::string();
    }
    const char* used = IsSafeTickFormat(format) ? format.c_str() : kDefaultTickFormat;
    std::vector<char> buffer(static_cast<size_t>(bufferBytes));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The result is the untruncated length, so just a negative value means failure. 1234.5 with
    // "%3.1f" in 4 bytes returns 6 and leaves "123" with its terminator.
    const int written = std::snprintf(buffer.data(), buffer.size(), used, value);
#pragma GCC diagnostic pop
    if (written < 0) {
        return std::string();
    }
    return std::string(buffer.data());
}

}  // namespace quarvel
