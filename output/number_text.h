// Numbers in the text files we write. The modeller sets the C locale from the environment at
// start-up, so printf's "%g" would write "1,5" under a comma locale and corrupt the file for
// every reader; these helpers always write '.' (std::to_chars knows no locale).
#pragma once

#include <cstddef>

namespace quarvel {

// Room for any number NumberText writes, with its terminating zero.
constexpr std::size_t kNumberTextSize = 32;

// Writes value as printf's "%.9g" does in the "C" locale (nine significant digits bring every
// float back exactly) into text, zero-terminated. Returns the number of characters written.
int NumberText(double value, char (&text)[kNumberTextSize]);

}  // namespace quarvel
