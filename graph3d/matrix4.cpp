/*
 * Builds the 4 by 4 matrices that place the graph, combines them and applies them to points. The
 * builders start from a default GlMatrix4, which is the identity, and overwrite just the elements
 * that differ. Degenerate input to the rotation or the projection gives the identity, so no
 * division by zero takes place.
 */
#include "graph3d/matrix4.h"

#include <cmath>
#include <numbers>

namespace quarvel {

GlMatrix4 IdentityMatrix()
{
    return GlMatrix4{};
}

GlMatrix4 Multiply(const GlMatrix4& a, const GlMatrix4& b)
{
    GlMatrix4 r;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) {
                sum += a.At(row, k) * b.At(k, column);
            }
            r.At(row, column) = sum;
        }
    }
    return r;
}

GlMatrix4 Transpose(const GlMatrix4& a)
{
    GlMatrix4 r;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            r.At(row, column) = a.At(column, row);
        }
    }
    return r;
}

GlMatrix4 RotationMatrix(double angleDegrees, double x, double y, double z)
{
    const double length = std::sqrt(x * x + y * y + z * z);
    // Written as a negation so that a NaN length is refused too. An infinite length, which large
    // components reach when squared, would turn the axis into zeros or NaN.
    if (!(length > 0.0) || !std::isfinite(length)) {
        return IdentityMatrix();
    }
    x /= length;
    y /= length;
    z /= length;
    const double radians = angleDegrees * std::numbers::pi / 180.0;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    const double t = 1.0 - c;
    GlMatrix4 r;
    // For 90 degrees about z, c is about 0 while s and t are about 1: element (1, 0) becomes 1 and
    // (0, 1) becomes -1, which turns x onto y.
    r.At(0, 0) = x * x * t + c;
    r.At(0, 1) = x * y * t - z * s;
    r.At(0, 2) = x * z * t + y * s;
    r.At(1, 0) = y * x * t + z * s;
    r.At(1, 1) = y * y * t + c;
    r.At(1, 2) = y * z * t - x * s;
    r.At(2, 0) = x * z * t - y * s;
    r.At(2, 1) = y * z * t + x * s;
    r.At(2, 2) = z * z * t + c;
    return r;
}

GlMatrix4 ScaleMatrix(double sx, double sy, double sz)
{
    GlMatrix4 r;
    r.At(0, 0) = sx;
    r.At(1, 1) = sy;
    r.At(2, 2) = sz;
    return r;
}

GlMatrix4 TranslationMatrix(double tx, double ty, double tz)
{
    GlMatrix4 r;
    r.At(0, 3) = tx;
    r.At(1, 3) = ty;
    r.At(2, 3) = tz;
    return r;
}

GlMatrix4 OrthoMatrix(double left, double right, double bottom, double top, double nearVal,
                      double farVal)
{
    if (left == right || bottom == top || nearVal == farVal) {
        return IdentityMatrix();
    }
    GlMatrix4 r;
    r.At(0, 0) = 2.0 / (right - left);
    r.At(1, 1) = 2.0 / (top - bottom);
    r.At(2, 2) = -2.0 / (farVal - nearVal);
    // With left 0 and right 4 the scale is 0.5 and the shift -1, so x = 0 lands on -1 and x = 4 on
    // 1.
    r.At(0, 3) = -(right + left) / (right - left);
    r.At(1, 3) = -(top + bottom) / (top - bottom);
    r.At(2, 3) = -(farVal + nearVal) / (farVal - nearVal);
    return r;
}

GlVec3 TransformPoint(const GlMatrix4& m, const GlVec3& p)
{
    return {m.At(0, 0) * p.x + m.At(0, 1) * p.y + m.At(0, 2) * p.z + m.At(0, 3),
            m.At(1, 0) * p.x + m.At(1, 1) * p.y + m.At(1, 2) * p.z + m.At(1, 3),
            m.At(2, 0) * p.x + m.At(2, 1) * p.y + m.At(2, 2) * p.z + m.At(2, 3)};
}

}  // namespace quarvel
