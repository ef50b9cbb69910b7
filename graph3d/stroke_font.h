// The graph's own stroke font: 15 glyphs (the digits, the point, x, y, z and the minus sign) made
// of a few lines each, in a cell 0.6 wide, coordinates in units of the text height. Texts are laid
// out here without any drawing; the ui compiles the glyphs into display lists and replays a
// layout.
#pragma once

#include <string>
#include <vector>

namespace quarvel {

inline constexpr int kStrokeGlyphCount = 15;
inline constexpr double kStrokeAdvance = 0.6;    // cell width of every character, glyph or not
inline constexpr float kStrokePointSize = 3.0f;  // pixels of the point glyph's dot

struct StrokePoint
{
    double x;
    double y;
};

// One stroke in the terms of the fixed-function primitive that draws it.
enum class StrokeKind { kLineLoop, kLineStrip, kLines, kPoint };

struct Stroke
{
    StrokeKind kind;
    std::vector<StrokePoint> points;
};

// The strokes of glyph 0 .. 14 (lists 0-9 the digits, 10 '.', 11 'x', 12 'y', 13 'z', 14 '-');
// an index outside 0 .. 14 gives no strokes.
const std::vector<Stroke>& GlyphStrokes(int glyph);

// The glyph of character c, or -1 for a character that only advances.
int GlyphOfChar(char c);

struct GlyphPlacement
{
    int glyph;  // 0 .. 14
    double x;   // left edge of the glyph's cell, in text-height units from the text position
};

struct StrokeTextLayout
{
    std::vector<GlyphPlacement> glyphs;  // drawn characters only, in text order
    double width = 0.0;                  // 0.6 per character, drawn or not
};

// Lays out text at the current position: alignment -1 starts there, 0 centres the text on it
// (shifted left by 0.3 per character), 1 ends it there (0.6 per character); any other alignment
// counts as -1.
StrokeTextLayout LayOutStrokeText(int alignment, const std::string& text);

}  // namespace quarvel
