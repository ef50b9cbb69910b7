// What a 3D function graph draws, as plain numbers: the two matrices, the lines of the axes, ticks
// and grid, the labels in the stroke font, and the surface of (2k1 - 1) x (2k2 - 1) quads. The ui
// replays a scene into whatever OpenGL context is current (a window, or an off-screen buffer), so
// every rule of the picture is decided here and tested without a context.
//
// Coordinates are those of the graph (a1, a2, a3) along OpenGL x, y, z; the model view maps the
// box so that every axis spans M = max(r1, r2, r3), centred on the origin, and the projection
// looks at it from the fixed view direction.
#pragma once

#include <string>
#include <vector>

#include "graph3d/graph3d_setup.h"
#include "graph3d/matrix4.h"
#include "graph3d/stroke_font.h"

namespace quarvel {

// Bytes of the buffer a tick label is formatted into: a label keeps its first 19 characters.
inline constexpr int kGraphLabelBytes = 20;
// Ticks drawn at most: a long step that is tiny against its range (or a short step tiny against
// the long one) would otherwise ask for millions of lines. The ticks beyond are left out.
inline constexpr int kMaxMajorTicks = 1000;
inline constexpr int kMaxMinorTicksPerMajor = 100;
// The last position of a drag that has none yet.
inline constexpr int kNoLastPosition = -12345;

struct CGraphColor
{
    float red;  // fractions 0 .. 1
    float green;
    float blue;
};

inline constexpr CGraphColor kAxisColors[3] = {
    {0.0f, 128.0f / 255.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

enum class GraphPrimitiveKind { kLines, kLineStrip, kLineLoop, kPolygon, kPoints };

struct CGraphPrimitive
{
    GraphPrimitiveKind kind;
    CGraphColor color;
    float width;  // line width (or point size) in pixels
    std::vector<GlVec3> vertices;
};

// One text in the stroke font, facing the viewer whatever the rotation.
struct CGraphLabel
{
    int axis;         // 0 .. 2
    int isName;       // 1: the axis name after the last tick; 0: a tick label
    GlVec3 position;  // in graph coordinates
    std::string text;
    StrokeTextLayout layout;
    // The model view to draw layout's glyphs with: text-height units at the position, upright
    // and unscaled on the screen, 0.05 M high.
    GlMatrix4 modelView;
};

// The surface: values over the grid points a1 = min1 + i * step1 (i = 0 .. cells1) and
// a2 = min2 + j * step2 (j = 0 .. cells2). Quad (i, j) has the corners (i, j), (i, j + 1),
// (i + 1, j + 1), (i + 1, j) in this order; it is drawn as a white polygon and two black closed
// outlines, raised and lowered by offset along a3, unless a corner has no drawable value.
struct CGraphSurface
{
    int cells1 = 0;
    int cells2 = 0;
    double min1 = 0.0;
    double step1 = 0.0;
    double min2 = 0.0;
    double step2 = 0.0;
    double offset = 0.0;                  // e = 0.0025 of the function range
    std::vector<float> values;            // (cells1 + 1) * (cells2 + 1), index i * (cells2 + 1) + j
    std::vector<unsigned char> drawable;  // same index: 1 when values[] can be drawn

    // Fills corners with the quad's four corners and returns 1, or returns 0 when a corner has no
    // drawable value (or (i, j) names no quad).
    int Quad(int i, int j, GlVec3 corners[4]) const;
    // Quads with four drawable corners.
    long long DrawnQuadCount() const;
};

struct CGraph3DScene
{
    GlMatrix4 projection;
    GlMatrix4 modelView;
    std::vector<CGraphPrimitive> lines;  // axes, ticks and grid lines, under modelView
    std::vector<CGraphLabel> labels;
    CGraphSurface surface;
};

// Whether ticks are drawn at all (no long step is 0) and whether axes 1 and 2 get minor ticks
// (no axis has a long step at most its short step, a ratio long / short below 1.5, or a short
// step of 0). Axis 3 keeps its minor ticks whenever there are ticks.
struct CGraphTickRules
{
    int ticks = 1;
    int minorTicks = 1;
};
CGraphTickRules GraphTickRules(const CGraph3DSetup& setup);

// The positions along axis (0 .. 2) of its major ticks min + t * L, t = 0, 1, ... while
// t < r / L + 1, and of the minor ticks min + t * L + p * S, p = 0, 1, ... while p < L / S, after
// every major tick t except t = r / L (axes 1 and 2), or for t < r / L only (axis 3). A quotient
// within a millionth (relative) of a whole number counts as that number: steps are floats, and
// 20 / 0.7f = 28.5714... but 7 / 0.7f = 10.0000002 must not add a tick beyond the end. Empty when
// the rules give no ticks.
struct CAxisTicks
{
    std::vector<double> major;
    std::vector<double> minor;
};
CAxisTicks ComputeAxisTicks(const CGraph3DSetup& setup, int axis);

// The fixed projection glOrtho(-M, M, -M, M, -M, M) · Rx(315) · Rz(45), and the model view
// rotation · S(1 / s1, 1 / s2, 1 / s3) · T(-c1, -c2, -c3), s_i = r_i / M, c_i the middle of axis i.
GlMatrix4 GraphProjection(const CGraph3DSetup& setup);
GlMatrix4 GraphModelView(const CGraph3DSetup& setup, const GlMatrix4& rotation);

// The lines and labels of the axes (none when showAxes is 0), for the current rotation.
void BuildGraphAxes(const CGraph3DSetup& setup, const GlMatrix4& rotation, CGraph3DScene& scene);

// Evaluates f at every grid point of the surface ((2k1) x (2k2) points, k the effective grid
// counts), by lines of constant a1 through row when it is given (the same values). Returns 0 when
// memory runs out (surface then empty).
int SampleGraphSurface(const CGraph3DSetup& setup, const SurfaceFunction& f, CGraphSurface& surface,
                       const SurfaceRowFunction& row = {});

// The whole scene: matrices, axes and the freshly sampled surface (by f, or by lines through
// row when given). Returns 0 when memory runs out (the scene then holds no surface).
int BuildGraph3DScene(const CGraph3DSetup& setup, const GlMatrix4& rotation,
                      const SurfaceFunction& f, CGraph3DScene& scene,
                      const SurfaceRowFunction& row = {});

// The left-button rotation: one degree per pixel, about the screen's vertical axis for a
// horizontal move and about (1, -1, 0) for a vertical one, applied before the rotation so far.
struct CGraph3DMouse
{
    GlMatrix4 rotation;  // column-major, identity at start
    int dragging = 0;
    int lastX = 0;
    int lastY = kNoLastPosition;

    void ButtonDown();
    void ButtonUp();
    // A mouse move to (x, y) in pixels; returns 1 when the graph must be repainted.
    int Move(int x, int y);
};

}  // namespace quarvel
