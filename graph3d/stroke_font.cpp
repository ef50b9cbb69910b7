/*
 * Holds the stroke shapes of a small font and turns a text into glyph numbers with horizontal
 * positions. GlyphOfChar maps a character to the index that GlyphStrokes looks up, and
 * LayOutStrokeText uses the same mapping to place a whole text, so the order of the table and the
 * numbers in the switch must agree. Nothing here draws or keeps state beyond the constant table.
 */
#include "graph3d/stroke_font.h"

#include <array>

namespace quarvel {

namespace {

using K = StrokeKind;

// The glyph table: order and coordinates are the font's; list i draws glyph i.
const std::array<std::vector<Stroke>, kStrokeGlyphCount>& Glyphs()
{
    // Built on the first call and kept until the program ends, so references into it stay valid.
    // Shapes span 0.1 to 0.6 across, which leaves a gap of 0.1 between neighbours at an advance of
    // 0.6. Points of a kLines stroke pair up, hence the repeated centre point in 'y'.
    static const std::array<std::vector<Stroke>, kStrokeGlyphCount> glyphs = {{
        // 0: an oval with a slash
        {{K::kLineLoop,
          {{0.2, 0.1},
           {0.5, 0.1},
           {0.6, 0.2},
           {0.6, 0.6},
           {0.5, 0.7},
           {0.2, 0.7},
           {0.1, 0.6},
           {0.1, 0.2}}},
         {K::kLines, {{0.1, 0.3}, {0.6, 0.5}}}},
        // 1
        {{K::kLineStrip, {{0.2, 0.5}, {0.4, 0.7}, {0.4, 0.1}, {0.2, 0.1}, {0.6, 0.1}}}},
        // 2
        {{K::kLineStrip, {{0.1, 0.6}, {0.2, 0.7}, {0.5, 0.7}, {0.6, 0.6}, {0.1, 0.1}, {0.6, 0.1}}}},
        // 3
        {{K::kLineStrip,
          {{0.1, 0.6},
           {0.2, 0.7},
           {0.5, 0.7},
           {0.6, 0.6},
           {0.6, 0.5},
           {0.5, 0.4},
           {0.3, 0.4},
           {0.5, 0.4},
           {0.6, 0.3},
           {0.6, 0.2},
           {0.5, 0.1},
           {0.2, 0.1},
           {0.1, 0.2}}}},
        // 4
        {{K::kLineStrip, {{0.5, 0.1}, {0.5, 0.7}, {0.4, 0.7}, {0.1, 0.4}, {0.1, 0.3}, {0.6, 0.3}}}},
        // 5
        {{K::kLineStrip,
          {{0.1, 0.2},
           {0.2, 0.1},
           {0.5, 0.1},
           {0.6, 0.2},
           {0.6, 0.3},
           {0.5, 0.4},
           {0.15, 0.4},
           {0.15, 0.7},
           {0.6, 0.7}}}},
        // 6
        {{K::kLineStrip,
          {{0.5, 0.7},
           {0.3, 0.7},
           {0.1, 0.5},
           {0.1, 0.2},
           {0.2, 0.1},
           {0.5, 0.1},
           {0.6, 0.2},
           {0.6, 0.3},
           {0.5, 0.4},
           {0.1, 0.4}}}},
        // 7
        {{K::kLineStrip, {{0.1, 0.7}, {0.6, 0.7}, {0.4, 0.3}, {0.4, 0.1}}}},
        // 8
        {{K::kLineStrip,
          {{0.2, 0.1},
           {0.5, 0.1},
           {0.6, 0.2},
           {0.6, 0.3},
           {0.5, 0.4},
           {0.2, 0.4},
           {0.1, 0.5},
           {0.1, 0.6},
           {0.2, 0.7},
           {0.5, 0.7},
           {0.6, 0.6},
           {0.6, 0.5},
           {0.5, 0.4},
           {0.2, 0.4},
           {0.1, 0.3},
           {0.1, 0.2},
           {0.2, 0.1}}}},
        // 9
        {{K::kLineStrip,
          {{0.2, 0.1},
           {0.4, 0.1},
           {0.6, 0.3},
           {0.6, 0.6},
           {0.5, 0.7},
           {0.2, 0.7},
           {0.1, 0.6},
           {0.1, 0.5},
           {0.2, 0.4},
           {0.6, 0.4}}}},
        // 10: '.', one dot of kStrokePointSize pixels
        {{K::kPoint, {{0.3, 0.1}}}},
        // 11: 'x'
        {{K::kLines, {{0.1, 0.1}, {0.6, 0.7}, {0.1, 0.7}, {0.6, 0.1}}}},
        // 12: 'y'
        {{K::kLines, {{0.35, 0.1}, {0.35, 0.4}, {0.35, 0.4}, {0.1, 0.7}, {0.35, 0.4}, {0.6, 0.7}}}},
        // 13: 'z'
        {{K::kLineStrip, {{0.1, 0.7}, {0.6, 0.7}, {0.1, 0.1}, {0.6, 0.1}}}},
        // 14: '-'
        {{K::kLineStrip, {{0.1, 0.4}, {0.6, 0.4}}}},
    }};
    return glyphs;
}

}  // namespace

const std::vector<Stroke>& GlyphStrokes(int glyph)
{
    // Static because the function returns a reference, which must outlive the call.
    static const std::vector<Stroke> none;
    if (glyph < 0 || glyph >= kStrokeGlyphCount) {
        return none;
    }
    return Glyphs()[static_cast<size_t>(glyph)];
}

int GlyphOfChar(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    switch (c) {
        case '.':
            return 10;
        case 'x':
            return 11;
        case 'y':
            return 12;
        case 'z':
            return 13;
        case '-':
            return 14;
        // Blanks, '+' and capital letters such as 'X' end here as well.
        default:
            return -1;
    }
}

StrokeTextLayout LayOutStrokeText(int alignment, const std::string& text)
{
    StrokeTextLayout layout;
    // Counts bytes, so a character encoded in several bytes advances once for each of them.
    const double length = static_cast<double>(text.size());
    layout.width = kStrokeAdvance * length;
    double start = 0.0;
    if (alignment == 0) {
        // For "-1.5" the width is 4 * 0.6 = 2.4 and the start -1.2, which puts glyphs 14, 1, 10
        // and 5 at about -1.2, -0.6, 0 and 0.6.
        start = -0.5 * layout.width;
    } else if (alignment == 1) {
        start = -layout.width;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const int glyph = GlyphOfChar(text[i]);
        if (glyph >= 0) {
            // The position comes from the index in the text, not from the number of glyphs placed,
            // so a skipped character leaves its gap: "1 2" starting at 0 has its digits at 0 and
            // 1.2.
            layout.glyphs.push_back({glyph, start + kStrokeAdvance * static_cast<double>(i)});
        }
    }
    return layout;
}

}  // namespace quarvel
