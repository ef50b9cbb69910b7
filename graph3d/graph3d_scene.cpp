/*
 * Turns a completed set-up and the user's rotation into a scene of plain numbers: two matrices,
 * coloured lines, placed labels and a grid of sampled function values. BuildGraph3DScene takes the
 * steps in order, matrices, axes, surface, and returns 0 when memory runs out in either of the
 * last two. Axis ranges must be non-empty beforehand, because the matrices divide by them. Mouse
 * drags accumulate in a separate rotation matrix; each label's matrix is computed from the
 * rotation, so labels built for one rotation do not fit another, while the surface samples do not
 * depend on it.
 */
#include "graph3d/graph3d_scene.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "model/tick_format.h"

namespace quarvel {

namespace {

// q with a quotient that lies within a millionth of a whole number moved onto it.
double Snap(double q)
{
    // The tolerance is relative above 1 and a flat 1e-6 below: 10.0000002 is off by 2e-7 and
    // becomes 10, while 28.5714 stays. NaN and infinity fail the comparison and come back
    // unchanged.
    const double whole = std::round(q);
    return std::fabs(q - whole) <= 1e-6 * std::max(1.0, std::fabs(q)) ? whole : q;
}

// The number of t = 0, 1, 2, ... with t < q (q snapped), at most limit.
int CountBelow(double q, int limit)
{
    q = Snap(q);
    if (!(q > 0.0)) {
        return 0;  // also NaN
    }
    // Tested before the cast, because converting a double too large for int is undefined; an
    // infinite quotient ends here as well.
    if (q >= static_cast<double>(limit)) {
        return limit;
    }
    // The ceiling is the count because t starts at 0: q = 2.5 admits 0, 1 and 2, and q = 10 admits
    // 0 .. 9.
    return static_cast<int>(std::ceil(q));
}

bool Finite(const GlVec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void AddLine(CGraph3DScene& scene, int axis, float width, const GlVec3& a, const GlVec3& b)
{
    // One NaN or infinite coordinate drops the whole segment.
    if (!Finite(a) || !Finite(b)) {
        return;
    }
    scene.lines.push_back({GraphPrimitiveKind::kLines, kAxisColors[axis], width, {a, b}});
}

// The label model view: at position, undo the axis scaling, undo the user's rotation (its
// transpose) and the fixed view rotation, and scale to 0.05 M: the text then lies in the screen
// plane, upright, whatever the rotation.
GlMatrix4 LabelModelView(const GlMatrix4& modelView, const GlMatrix4& rotation,
                         const GlVec3& position, const double s[3], double m)
{
    // The factors cancel those of GraphModelView and then GraphProjection from the inside out, so
    // their order matters: S(s) against S(1 / s), the transpose against the rotation, -45 degrees
    // about z and -315 about x against the fixed view. The transpose is an inverse only while
    // rotation is a pure rotation, without scale or shear.
    GlMatrix4 r = Multiply(modelView, TranslationMatrix(position.x, position.y, position.z));
    r = Multiply(r, ScaleMatrix(s[0], s[1], s[2]));
    r = Multiply(r, Transpose(rotation));
    r = Multiply(r, RotationMatrix(45.0, 0.0, 0.0, -1.0));
    r = Multiply(r, RotationMatrix(315.0, -1.0, 0.0, 0.0));
    const double k = 0.05 * m;
    return Multiply(r, ScaleMatrix(k, k, k));
}

double MaxRange(const CGraph3DSetup& setup)
{
    return std::max({setup.axes[0].Range(), setup.axes[1].Range(), setup.axes[2].Range()});
}

}  // namespace

int CGraphSurface::Quad(int i, int j, GlVec3 corners[4]) const
{
    if (i < 0 || j < 0 || i >= cells1 || j >= cells2) {
        return 0;
    }
    const size_t row = static_cast<size_t>(cells2) + 1;
    // Indices into values in outline order, not row order, so consecutive corners share an edge.
    // With cells2 = 3 a row has 4 points, and quad (1, 2) takes 6, 7, 11, 10.
    const size_t c[4] = {static_cast<size_t>(i) * row + static_cast<size_t>(j),
                         static_cast<size_t>(i) * row + static_cast<size_t>(j) + 1,
                         (static_cast<size_t>(i) + 1) * row + static_cast<size_t>(j) + 1,
                         (static_cast<size_t>(i) + 1) * row + static_cast<size_t>(j)};
    for (const size_t k : c) {
        if (k >= drawable.size() || !drawable[k]) {
            return 0;
        }
    }
    // The same min + index * step as in SampleGraphSurface, so each corner lies exactly where its
    // value was sampled.
    const double u0 = min1 + i * step1;
    const double u1 = min1 + (i + 1) * step1;
    const double w0 = min2 + j * step2;
    const double w1 = min2 + (j + 1) * step2;
    corners[0] = {u0, w0, values[c[0]]};
    corners[1] = {u0, w1, values[c[1]]};
    corners[2] = {u1, w1, values[c[2]]};
    corners[3] = {u1, w0, values[c[3]]};
    return 1;
}

// Asks Quad about every cell, so the count follows the same test that decides whether corners are
// handed out.
long long CGraphSurface::DrawnQuadCount() const
{
    long long count = 0;
    GlVec3 corners[4];
    for (int i = 0; i < cells1; ++i) {
        for (int j = 0; j < cells2; ++j) {
            count += Quad(i, j, corners);
        }
    }
    return count;
}

CGraphTickRules GraphTickRules(const CGraph3DSetup& setup)
{
    CGraphTickRules rules;
    // The flags are only ever cleared, so one axis with unsuitable steps switches the ticks off
    // for the whole graph.
    for (const CGraph3DAxis& axis : setup.axes) {
        const double l = axis.longStep;
        const double s = axis.shortStep;
        if (l == 0.0) {
            rules.ticks = 0;
        }
        // A long step of 1 with a short step of 0.7 gives 1.43 and no minor ticks; 1 with 0.5
        // gives 2 and keeps them. A short step of 0 makes the quotient infinite, which passes the
        // ratio test, hence the last condition.
        if (l <= s || l / s < 1.5 || s == 0.0) {
            rules.minorTicks = 0;
        }
    }
    return rules;
}

CAxisTicks ComputeAxisTicks(const CGraph3DSetup& setup, int axis)
{
    CAxisTicks ticks;
    const CGraphTickRules rules = GraphTickRules(setup);
    if (axis < 0 || axis > 2 || !rules.ticks) {
        return ticks;
    }
    const CGraph3DAxis& a = setup.axes[axis];
    const double l = a.longStep;
    const double s = a.shortStep;
    // The division is reached only when no long step is 0. q stays a double but is snapped, so the
    // comparison of t with q below is exact when the range is a whole number of steps.
    const double q = Snap(a.Range() / l);
    const int majorCount = CountBelow(a.Range() / l + 1.0, kMaxMajorTicks);
    const bool minor = (axis == 2 || rules.minorTicks) && s != 0.0;
    const int minorCount = minor ? CountBelow(l / s, kMaxMinorTicksPerMajor) : 0;
    for (int t = 0; t < majorCount; ++t) {
        const double major = a.min + t * l;
        ticks.major.push_back(major);
        // For a range of 20 and a step of 5, q = 4: majors are t = 0 .. 4 and both rules leave out
        // minors after t = 4. For a range of 22, q = 4.4 and majors run to t = 5; axes 1 and 2
        // then get minors after t = 5 too, while axis 3 stops after t = 4.
        const bool follows = axis == 2 ? t < q : t != q;
        if (!follows) {
            continue;
        }
        // p starts at 0, so the first minor tick coincides with its major tick.
        for (int p = 0; p < minorCount; ++p) {
            ticks.minor.push_back(major + p * s);
        }
    }
    return ticks;
}

GlMatrix4 GraphProjection(const CGraph3DSetup& setup)
{
    const double m = MaxRange(setup);
    // M is the half-width in every direction. The rightmost factor acts first on a point: the turn
    // about z, then the tilt about x, then the projection.
    GlMatrix4 p = OrthoMatrix(-m, m, -m, m, -m, m);
    p = Multiply(p, RotationMatrix(315.0, 1.0, 0.0, 0.0));
    return Multiply(p, RotationMatrix(45.0, 0.0, 0.0, 1.0));
}

GlMatrix4 GraphModelView(const CGraph3DSetup& setup, const GlMatrix4& rotation)
{
    const double m = MaxRange(setup);
    double s[3];
    double c[3];
    for (int i = 0; i < 3; ++i) {
        // Ranges of 10, 20 and 5 give M = 20, s = 0.5, 1 and 0.25, and so scales of 2, 1 and 4,
        // which stretch every side to 20. Moving the centre to the origin comes first, so the box
        // turns about its own middle.
        s[i] = setup.axes[i].Range() / m;
        c[i] = 0.5 * (setup.axes[i].min + setup.axes[i].max);
    }
    GlMatrix4 r = Multiply(rotation, ScaleMatrix(1.0 / s[0], 1.0 / s[1], 1.0 / s[2]));
    return Multiply(r, TranslationMatrix(-c[0], -c[1], -c[2]));
}

void BuildGraphAxes(const CGraph3DSetup& setup, const GlMatrix4& rotation, CGraph3DScene& scene)
{
    if (!setup.showAxes) {
        return;
    }
    const double m = MaxRange(setup);
    double s[3];
    double mn[3];
    double mx[3];
    for (int i = 0; i < 3; ++i) {
        // These must equal the factors in GraphModelView, because LabelModelView uses them to
        // cancel that scaling.
        s[i] = setup.axes[i].Range() / m;
        mn[i] = setup.axes[i].min;
        mx[i] = setup.axes[i].max;
    }
    const GlMatrix4 modelView = GraphModelView(setup, rotation);

    auto addLabel = [&](int axis, int isName, const GlVec3& position, int alignment,
                        const std::string& text) {
        if (!setup.showLabels || !Finite(position)) {
            return;
        }
        CGraphLabel label{axis,
                          isName,
                          position,
                          text,
                          LayOutStrokeText(alignment, text),
                          LabelModelView(modelView, rotation, position, s, m)};
        scene.labels.push_back(std::move(label));
    };

    for (int axis = 0; axis < 3; ++axis) {
        const CGraph3DAxis& a = setup.axes[axis];
        // The axis line, then for each tick the tick, its grid lines and its label; the tick
        // marks scale the other coordinates (1.05 and 1.02 times), so a minimum of 0 gives
        // marks of no length.
        GlVec3 from{mn[0], mn[1], mn[2]};
        GlVec3 to;
        switch (axis) {
            case 0:
                to = {mx[0], mn[1], mn[2]};
                break;
            case 1:
                to = {mn[0], mx[1], mn[2]};
                break;
            default:
                // The function axis stands on the edge where a1 is least and a2 greatest, not at
                // the corner the other two axes start from.
                from = {mn[0], mx[1], mn[2]};
                to = {mn[0], mx[1], mx[2]};
                break;
        }
        AddLine(scene, axis, 2.0f, from, to);

        // With a minimum of -10, a major mark runs from -10 to -10.5 and a minor one to -10.2. On
        // axis 3 both base coordinates are scaled, so the mark runs diagonally.
        auto tickMark = [&](double v, double factor) {
            switch (axis) {
                case 0:
                    AddLine(scene, axis, 1.0f, {v, mn[1], mn[2]}, {v, factor * mn[1], mn[2]});
                    break;
                case 1:
                    AddLine(scene, axis, 1.0f, {mn[0], v, mn[2]}, {factor * mn[0], v, mn[2]});
                    break;
                default:
                    AddLine(scene, axis, 1.0f, {mn[0], mx[1], v},
                            {factor * mn[0], factor * mx[1], v});
                    break;
            }
        };

        const CAxisTicks ticks = ComputeAxisTicks(setup, axis);
        for (const double v : ticks.major) {
            tickMark(v, 1.05);
        }
        for (const double v : ticks.minor) {
            tickMark(v, 1.02);
        }
        // Each major tick adds two lines, one on each of the two planes that contain its position;
        // together the axes cover the planes a3 = min, a1 = max and a2 = max.
        if (setup.showGrid) {
            for (const double v : ticks.major) {
                switch (axis) {
                    case 0:
                        AddLine(scene, axis, 1.0f, {v, mx[1], mn[2]}, {v, mn[1], mn[2]});
                        AddLine(scene, axis, 1.0f, {v, mx[1], mn[2]}, {v, mx[1], mx[2]});
                        break;
                    case 1:
                        AddLine(scene, axis, 1.0f, {mx[0], v, mn[2]}, {mn[0], v, mn[2]});
                        AddLine(scene, axis, 1.0f, {mx[0], v, mn[2]}, {mx[0], v, mx[2]});
                        break;
                    default:
                        AddLine(scene, axis, 1.0f, {mx[0], mx[1], v}, {mn[0], mx[1], v});
                        AddLine(scene, axis, 1.0f, {mx[0], mn[1], v}, {mx[0], mx[1], v});
                        break;
                }
            }
        }
        for (const double v : ticks.major) {
            const std::string text = FormatTickLabel(a.format, v, kGraphLabelBytes);
            switch (axis) {
                case 0:
                    addLabel(axis, 0, {v, 1.05 * mn[1], mn[2]}, -1, text);
                    break;
                case 1:
                    addLabel(axis, 0, {1.05 * mn[0], v, mn[2]}, 1, text);
                    break;
                default:
                    addLabel(axis, 0, {1.1 * mn[0], 1.1 * mx[1], v}, 1, text);
                    break;
            }
        }
        // The name after the last tick; n_t is 0 when no tick is drawn.
        const double nt = static_cast<double>(ticks.major.size());
        const double l = a.longStep;
        // With min -10, range 20 and step 5 there are 5 ticks, so an axis 1 or 2 name sits at -10
        // + 20 + 2.5 = 12.5, an eighth of the range past the last tick. On axis 3 it sits one
        // whole long step past the last tick.
        switch (axis) {
            case 0:
                addLabel(axis, 1, {mn[0] + (nt - 1.0) * l + a.Range() / 8.0, 1.05 * mn[1], mn[2]},
                         -1, a.name);
                break;
            case 1:
                addLabel(axis, 1, {1.05 * mn[0], mn[1] + (nt - 1.0) * l + a.Range() / 8.0, mn[2]},
                         1, a.name);
                break;
            default:
                addLabel(axis, 1, {1.1 * mn[0], 1.1 * mx[1], mn[2] + nt * l}, 1, a.name);
                break;
        }
    }
}

int SampleGraphSurface(const CGraph3DSetup& setup, const SurfaceFunction& f, CGraphSurface& surface,
                       const SurfaceRowFunction& row)
{
    // Cleared first and filled only by the final move, so a failed allocation leaves an empty
    // surface rather than a partial one.
    surface = CGraphSurface{};
    const CGraph3DAxis& a1 = setup.axes[0];
    const CGraph3DAxis& a2 = setup.axes[1];
    CGraphSurface s;
    // A count of 10 gives 19 cells and 20 points per axis. The clamped count keeps cells between 1
    // and 511, so the step divisions below cannot divide by zero.
    s.cells1 = 2 * EffectiveGridCount(a1.gridCount) - 1;
    s.cells2 = 2 * EffectiveGridCount(a2.gridCount) - 1;
    s.min1 = a1.min;
    s.min2 = a2.min;
    s.step1 = a1.Range() / s.cells1;
    s.step2 = a2.Range() / s.cells2;
    s.offset = 0.0025 * setup.axes[2].Range();
    const size_t points = (static_cast<size_t>(s.cells1) + 1) * (static_cast<size_t>(s.cells2) + 1);
    const size_t line = static_cast<size_t>(s.cells2) + 1;
    std::vector<double> lineA2;
    std::vector<int> lineOk;
    try {
        s.values.resize(points);
        s.drawable.resize(points);
        if (row) {
            lineA2.resize(line);
            lineOk.resize(line);
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (row) {
        for (size_t j = 0; j < line; ++j) {
            lineA2[j] = s.min2 + static_cast<double>(j) * s.step2;
        }
        for (int i = 0; i <= s.cells1; ++i) {
            const size_t k = static_cast<size_t>(i) * line;
            // The row function writes values in place, but lineOk is reused for each line: its
            // flags must be copied into drawable before the next call, and row must set all of
            // them, or those of the previous line remain.
            row(s.min1 + i * s.step1, lineA2.data(), static_cast<int>(line), s.values.data() + k,
                lineOk.data());
            for (size_t j = 0; j < line; ++j) {
                s.drawable[k + j] =
                    static_cast<unsigned char>(IsDrawableValue(s.values[k + j], lineOk[j]));
            }
        }
        surface = std::move(s);
        return 1;
    }
    size_t k = 0;
    for (int i = 0; i <= s.cells1; ++i) {
        const double u = s.min1 + i * s.step1;
        for (int j = 0; j <= s.cells2; ++j, ++k) {
            // Reset for each point, so a function that leaves ok alone marks the point as not
            // drawable.
            int ok = 0;
            const float v = f(u, s.min2 + j * s.step2, ok);
            s.values[k] = v;
            s.drawable[k] = static_cast<unsigned char>(IsDrawableValue(v, ok));
        }
    }
    surface = std::move(s);
    return 1;
}

int BuildGraph3DScene(const CGraph3DSetup& setup, const GlMatrix4& rotation,
                      const SurfaceFunction& f, CGraph3DScene& scene, const SurfaceRowFunction& row)
{
    scene = CGraph3DScene{};
    scene.projection = GraphProjection(setup);
    scene.modelView = GraphModelView(setup, rotation);
    try {
        BuildGraphAxes(setup, rotation, scene);
    } catch (const std::bad_alloc&) {
        // Drops whatever was added before the failure; the matrices stay set. If sampling fails
        // instead, the axes and labels remain and only the surface is empty.
        scene.lines.clear();
        scene.labels.clear();
        return 0;
    }
    return SampleGraphSurface(setup, f, scene.surface, row);
}

void CGraph3DMouse::ButtonDown()
{
    dragging = 1;
    // Forgets the previous drag, so the first Move only records a position and the graph does not
    // jump by the distance between drags.
    lastY = kNoLastPosition;
}

void CGraph3DMouse::ButtonUp()
{
    dragging = 0;
    lastY = kNoLastPosition;
}

int CGraph3DMouse::Move(int x, int y)
{
    if (!dragging) {
        return 0;
    }
    if (lastY != kNoLastPosition) {
        const double dx = static_cast<double>(x) - lastX;
        const double dy = static_cast<double>(y) - lastY;
        GlMatrix4 r = RotationMatrix(dx, 0.0, 0.0, 1.0);
        // The view's 45 degree turn about z takes (1, -1, 0) to (1.41, 0, 0), the screen's
        // horizontal, so a vertical move tips the graph towards or away from the viewer.
        // Multiplying on the left keeps both turning axes fixed while the graph turns.
        r = Multiply(r, RotationMatrix(dy, 1.0, -1.0, 0.0));
        rotation = Multiply(r, rotation);
    }
    lastX = x;
    lastY = y;
    return 1;
}

}  // namespace quarvel
