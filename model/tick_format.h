// Tick label formats of the plot axes. A format is typed by the user (CPlotAxis::format) and
// applied like printf to one double, so it is checked before it ever reaches the C library: a
// format with %s, %n, an integer conversion, two conversions or a huge width would read memory
// that was never passed or write past the label buffer.
#pragma once

#include <string>

namespace quarvel {

inline constexpr char kDefaultTickFormat[] = "%3.1f";

// 1 when format is literal text with exactly one floating conversion
// %[flags][width][.precision]conversion, flags from "-+ #0", width and precision of at most two
// digits each, conversion one of f F e E g G a A, and "%%" as a literal percent sign; else 0.
int IsSafeTickFormat(const std::string& format);

// value formatted with format, or with kDefaultTickFormat when format is not safe, as snprintf
// into a buffer of bufferBytes bytes gives it (at most bufferBytes - 1 characters; empty for a
// buffer of less than 2 bytes).
std::string FormatTickLabel(const std::string& format, double value, int bufferBytes);

}  // namespace quarvel
