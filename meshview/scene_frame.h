// The frames of the retained scene: a tree of coordinate systems, each placed in its parent by a
// 4 x 4 matrix.
//
// Conventions, kept from the retained-mode renderer the view was first written for: row vectors
// (a point p of a frame is p * M in its parent, so the transform applied first stands on the
// left), a left-handed scene (the model's right-handed (x, y, z) enters as (x, y, -z)), and
// rotations by the usual formula on those numbers (which is why rotations about x and y change
// sign on entering the scene and rotations about z do not). Angles are in radians.
#pragma once

#include <memory>
#include <vector>

namespace quarvel {

struct Vec3
{
    double x = 0, y = 0, z = 0;
};

Vec3 operator+(const Vec3& a, const Vec3& b);
Vec3 operator-(const Vec3& a, const Vec3& b);
Vec3 operator*(const Vec3& a, double s);
double Dot(const Vec3& a, const Vec3& b);
Vec3 Cross(const Vec3& a, const Vec3& b);
double Length(const Vec3& a);
// a / |a|; the zero vector stays zero.
Vec3 Normalized(const Vec3& a);

// A row-vector transform: p' = p * M, m[row][column], the translation in row 3. Its memory layout
// is the column-major layout OpenGL loads (glLoadMatrixd) for the same transform.
struct Matrix4
{
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    static Matrix4 Scale(double sx, double sy, double sz);
    // About the axis (ax, ay, az), which need not be of unit length; a zero axis gives identity.
    static Matrix4 Rotation(double ax, double ay, double az, double theta);
    static Matrix4 Translation(double tx, double ty, double tz);

    // The point (w = 1) and the direction (w = 0) through this transform.
    Vec3 TransformPoint(const Vec3& p) const;
    Vec3 TransformDirection(const Vec3& d) const;
    // The inverse of an affine transform (last column 0, 0, 0, 1); a singular one gives identity.
    Matrix4 AffineInverse() const;
};

// a then b: p * a * b.
Matrix4 operator*(const Matrix4& a, const Matrix4& b);

// How a new transform T joins a frame's transform M: replace it (M = T), apply T before M
// (M = T * M, in the frame's own coordinates) or after it (M = M * T, in the parent's).
enum class CombineMode {
    kReplace,
    kBefore,
    kAfter,
};

class SceneFrame
{
public:
    // parent is not owned and must outlive the frame; nullptr makes a root (a scene).
    explicit SceneFrame(const SceneFrame* parent = nullptr) : m_parent(parent) {}

    const SceneFrame* Parent() const { return m_parent; }
    // Frame to parent.
    const Matrix4& Transform() const { return m_transform; }
    void SetTransform(const Matrix4& m) { m_transform = m; }
    // Frame to the root of its tree.
    Matrix4 WorldTransform() const;

    void AddTransform(CombineMode mode, const Matrix4& t);
    void AddScale(CombineMode mode, double sx, double sy, double sz);
    void AddRotation(CombineMode mode, double ax, double ay, double az, double theta);
    void AddTranslation(CombineMode mode, double tx, double ty, double tz);

    // The frame's origin, in the coordinates of reference (a frame of the same tree).
    Vec3 GetPosition(const SceneFrame& reference) const;
    // Moves the frame so that its origin lies at p in reference's coordinates; its orientation
    // and scale stay.
    void SetPosition(const SceneFrame& reference, const Vec3& p);
    // The frame's z axis (direction) and y axis (up) in reference's coordinates, unit length.
    void GetOrientation(const SceneFrame& reference, Vec3& direction, Vec3& up) const;
    // Turns the frame so that its z axis points along direction and its y axis along the part
    // of up perpendicular to it, in reference's coordinates (x = up x direction, the left-handed
    // right axis); position stays, scale is dropped. Returns 0, changing nothing, when direction
    // is zero or up is parallel to it.
    int SetOrientation(const SceneFrame& reference, const Vec3& direction, const Vec3& up);

private:
    const SceneFrame* m_parent;
    Matrix4 m_transform;
};

}  // namespace quarvel
