// Number texts of the model dialogs: floats with seven significant digits and numbers read with
// the C library's conversions, in the decimal separator of the current C locale (the program
// selects the user's locale at start-up).
#pragma once

#include <string>

namespace quarvel {

// The decimal separator of the current C locale (LC_NUMERIC).
char CurrentDecimalSeparator();

// Seven significant digits, as the C library's gcvt gives them, with the locale's separator; a
// whole number ends with the separator, and a "0" is appended when that is a comma (10 reads
// "10." with a point, "10,0" with a comma).
std::string FloatToText(float v);
// The C library's atof rounded to single precision: leading blanks skipped, the longest number
// prefix read, 0 when there is none.
float TextToFloat(const std::string& text);
std::string IntToText(int v);
// The C library's atoi (0 when the text starts with no number). Values beyond int are clamped.
int TextToInt(const std::string& text);

// The same conversions with an explicit decimal separator, whatever the current locale.
std::string FloatToText(float v, char decimalSeparator);
float TextToFloat(const std::string& text, char decimalSeparator);

}  // namespace quarvel
