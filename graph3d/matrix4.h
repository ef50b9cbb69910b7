// 4 x 4 matrices (GlMatrix4) in OpenGL's column-major order, with the products that the
// fixed-function calls glRotated, glScaled, glTranslated and glOrtho form. The graph is laid out
// with these in plain numbers, so the same matrices can be tested without a context and loaded into
// any one.
#pragma once

#include <array>
#include <cstddef>

namespace quarvel {

// Element (row r, column c) is m[c * 4 + r], as glLoadMatrixd reads it.
struct GlMatrix4
{
    std::array<double, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    double At(int row, int column) const { return m[static_cast<std::size_t>(column * 4 + row)]; }
    double& At(int row, int column) { return m[static_cast<std::size_t>(column * 4 + row)]; }
};

struct GlVec3
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

GlMatrix4 IdentityMatrix();
// a · b: b is applied first, as a glMultMatrix of b onto a.
GlMatrix4 Multiply(const GlMatrix4& a, const GlMatrix4& b);
GlMatrix4 Transpose(const GlMatrix4& a);
// The rotation glRotated(angleDegrees, x, y, z) multiplies by: counter-clockwise about the axis
// (x, y, z), which need not be of unit length. An axis of length 0 gives the identity.
GlMatrix4 RotationMatrix(double angleDegrees, double x, double y, double z);
GlMatrix4 ScaleMatrix(double sx, double sy, double sz);
GlMatrix4 TranslationMatrix(double tx, double ty, double tz);
// glOrtho(left, right, bottom, top, nearVal, farVal); an empty interval on any axis gives the
// identity (glOrtho would refuse it).
GlMatrix4 OrthoMatrix(double left, double right, double bottom, double top, double nearVal,
                      double farVal);
// m · (p, 1) without the perspective division (every matrix here is affine).
GlVec3 TransformPoint(const GlMatrix4& m, const GlVec3& p);

}  // namespace quarvel
