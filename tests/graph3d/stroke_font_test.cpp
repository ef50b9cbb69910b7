/*
 * Checks the stroke font from character to glyph number to strokes, then from a whole text to
 * placed glyphs, and checks the 4x4 matrix helpers by applying them to points. The layout cases
 * take one of their texts from FormatTickLabel, so they also depend on the tick formatting.
 * Computed positions are compared within 1e-12, while glyph numbers and stored elements must match
 * exactly.
 */
#include "graph3d/stroke_font.h"

#include <gtest/gtest.h>

#include "graph3d/matrix4.h"
#include "model/tick_format.h"

namespace quarvel {
namespace {

TEST(StrokeFontTest, EveryDrawnCharacterHasItsGlyphInsideTheCell)
{
    // The position in this string is the expected glyph number: '.' is 10, 'x' is 11 and '-' is
    // 14.
    const std::string drawn = "0123456789.xyz-";
    for (size_t i = 0; i < drawn.size(); ++i) {
        SCOPED_TRACE(std::string(1, drawn[i]));
        EXPECT_EQ(GlyphOfChar(drawn[i]), static_cast<int>(i));
        const std::vector<Stroke>& strokes = GlyphStrokes(static_cast<int>(i));
        // Without strokes the loop below would pass without checking anything.
        ASSERT_FALSE(strokes.empty());
        for (const Stroke& stroke : strokes) {
            EXPECT_FALSE(stroke.points.empty());
            if (stroke.kind == StrokeKind::kLines) {
                // Separate lines take their points in pairs, so an odd count would leave one end
                // without a partner.
                EXPECT_EQ(stroke.points.size() % 2, 0u);
            }
            for (const StrokePoint& p : stroke.points) {
                EXPECT_GE(p.x, 0.0);
                EXPECT_LE(p.x, kStrokeAdvance);
                EXPECT_GE(p.y, 0.0);
                EXPECT_LE(p.y, 0.7);
            }
        }
    }
    // The point is one dot; 0 is a loop with a slash; 8 closes on itself.
    ASSERT_EQ(GlyphStrokes(10).size(), 1u);
    EXPECT_EQ(GlyphStrokes(10)[0].kind, StrokeKind::kPoint);
    ASSERT_EQ(GlyphStrokes(0).size(), 2u);
    EXPECT_EQ(GlyphStrokes(0)[0].kind, StrokeKind::kLineLoop);
    EXPECT_EQ(GlyphStrokes(0)[0].points.size(), 8u);
    const auto& eight = GlyphStrokes(8)[0].points;
    EXPECT_EQ(eight.front().x, eight.back().x);
    EXPECT_EQ(eight.front().y, eight.back().y);
    for (const char c : std::string("aX+ %e,E")) {
        EXPECT_EQ(GlyphOfChar(c), -1) << c;
    }
    // -1 is what GlyphOfChar gives for an undrawn character, and 15 is the first number past '-'.
    EXPECT_TRUE(GlyphStrokes(-1).empty());
    EXPECT_TRUE(GlyphStrokes(15).empty());
}

TEST(StrokeFontTest, LayoutAdvancesEveryCharacterAndAligns)
{
    struct Case
    {
        const char* name;
        // -1 starts the text at 0, 0 shifts it left by half its width and 1 by all of it: 0, -1.2
        // and -2.4 for a width of 2.4.
        int alignment;
        std::string text;
        std::vector<int> glyphs;
        // The x of the first placed glyph, not of the text: in " 2" the space moves it to 0.6.
        double firstX;
        // Counts every character, drawn or not: "1e+02" has three glyphs but is 5 * 0.6 = 3.0
        // wide.
        double width;
    };
    const std::string minusOneAndAHalf = FormatTickLabel("%3.1f", -1.5, 20);
    ASSERT_EQ(minusOneAndAHalf, "-1.5");
    const Case cases[] = {
        {"-1.5 starting", -1, minusOneAndAHalf, {14, 1, 10, 5}, 0.0, 2.4},
        {"-1.5 centred", 0, minusOneAndAHalf, {14, 1, 10, 5}, -1.2, 2.4},
        {"-1.5 ending", 1, minusOneAndAHalf, {14, 1, 10, 5}, -2.4, 2.4},
        {"unknown alignment starts", 7, "z", {13}, 0.0, 0.6},
        // A character without a glyph only advances.
        {"space advances", -1, " 2", {2}, 0.6, 1.2},
        {"e notation", 1, "1e+02", {1, 0, 2}, -3.0, 3.0},
        {"empty", 1, "", {}, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StrokeTextLayout layout = LayOutStrokeText(c.alignment, c.text);
        EXPECT_NEAR(layout.width, c.width, 1e-12);
        ASSERT_EQ(layout.glyphs.size(), c.glyphs.size());
        for (size_t i = 0; i < c.glyphs.size(); ++i) {
            EXPECT_EQ(layout.glyphs[i].glyph, c.glyphs[i]);
        }
        if (!c.glyphs.empty()) {
            EXPECT_NEAR(layout.glyphs[0].x, c.firstX, 1e-12);
        }
    }
    // Placements keep the text's columns: the '+' of "1e+02" is skipped but still advances.
    const StrokeTextLayout e = LayOutStrokeText(-1, "1e+02");
    // Glyph 1 is the '0' in column 3, because neither 'e' nor '+' leaves a placement.
    EXPECT_NEAR(e.glyphs[1].x, 3 * kStrokeAdvance, 1e-12);
}

TEST(Matrix4Test, ProductsFollowTheFixedFunctionCalls)
{
    auto near = [](const GlVec3& a, const GlVec3& b) {
        return std::abs(a.x - b.x) < 1e-12 && std::abs(a.y - b.y) < 1e-12 &&
               std::abs(a.z - b.z) < 1e-12;
    };
    // Counter-clockwise about the axis; the axis need not be a unit vector.
    EXPECT_TRUE(near(TransformPoint(RotationMatrix(90, 0, 0, 5), {1, 0, 0}), {0, 1, 0}));
    EXPECT_TRUE(near(TransformPoint(RotationMatrix(90, 1, 0, 0), {0, 1, 0}), {0, 0, 1}));
    EXPECT_TRUE(near(TransformPoint(RotationMatrix(45, 0, 0, -1),
                                    TransformPoint(RotationMatrix(45, 0, 0, 1), {2, 3, 4})),
                     {2, 3, 4}));
    EXPECT_TRUE(near(TransformPoint(RotationMatrix(30, 0, 0, 0), {2, 3, 4}), {2, 3, 4}));
    // b applies first: T · S scales, then moves.
    const GlMatrix4 ts = Multiply(TranslationMatrix(1, 2, 3), ScaleMatrix(2, 2, 2));
    // (1, 1, 1) becomes (2, 2, 2) and then (3, 4, 5); moving first would give (4, 6, 8).
    EXPECT_TRUE(near(TransformPoint(ts, {1, 1, 1}), {3, 4, 5}));
    // Column-major storage: the translation sits in elements 12 .. 14.
    EXPECT_EQ(ts.m[12], 1.0);
    EXPECT_EQ(ts.m[14], 3.0);
    const GlMatrix4 ortho = OrthoMatrix(-4, 4, -2, 2, -8, 8);
    // The z axis flips: with near -8 and far 8, z = 8 lands on -1.
    EXPECT_TRUE(near(TransformPoint(ortho, {4, -2, 8}), {1, -1, -1}));
    // Equal left and right leave no width to divide by; the point must come back unchanged.
    EXPECT_TRUE(near(TransformPoint(OrthoMatrix(1, 1, 0, 1, 0, 1), {5, 6, 7}), {5, 6, 7}));
    const GlMatrix4 r = RotationMatrix(37, 1, -1, 0.5);
    // A rotation's transpose is its inverse. This axis has length 1.5, so the identity also
    // depends on normalizing it.
    const GlMatrix4 rrt = Multiply(r, Transpose(r));
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(rrt.At(i, j), i == j ? 1.0 : 0.0, 1e-12);
        }
    }
}

}  // namespace
}  // namespace quarvel
