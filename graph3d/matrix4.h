// 4 x 4 matrices in OpenGL's column-major order, with the products that the fixed-function calls
// glRotated, glScaled, glTranslated and glOrtho form. The graph is laid out with these in plain
// numbers, so the same matrices can be tested without a context and loaded into any one.
#pragma once

#include <array>
#include <cstddef>

namespace quarvel {

// Element (row r, column c) is m[c * 4 + r], as glLoadMatrixd reads it.
struct Matrix4
{
    std::array<double, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    double At(int row, int column) const { return m[static_cast<std::size_t>(column * 4 + row)]; }
    double& At(int row, int column) { return m[static_cast<std::size_t>(column * 4 + row)]; }
};

struct Vec3
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

Matrix4 IdentityMatrix();
// a · b: b is applied first, as a glMultMatrix of b onto a.
Matrix4 Multiply(const Matrix4& a, const Matrix4& b);
Matrix4 Transpose(const Matrix4& a);
// The rotation glRotated(angleDegrees, x, y, z) multiplies by: counter-clockwise about the axis
// (x, y, z), which need not be of unit length. An axis of length 0 gives the identity.
Matrix4 RotationMatrix(double angleDegrees, double x, double y, double z);
Matrix4 ScaleMatrix(double sx, double sy, double sz);
Matrix4 TranslationMatrix(double tx, double ty, double tz);
// glOrtho(left, right, bottom, top, nearVal, farVal); an empty interval on any axis gives the
// identity (glOrtho would refuse it).
Matrix4 OrthoMatrix(double left, double right, double bottom, double top, double nearVal,
                    double farVal);
// m · (p, 1) without the perspective division (every matrix here is affine).
Vec3 TransformPoint(const Matrix4& m, const Vec3& p);

}  // namespace quarvel
