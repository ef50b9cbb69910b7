/*
 * Supplies the vector and matrix arithmetic and, on top of it, the tree of coordinate frames. A
 * frame stores the transform to its parent; the transform to the root is multiplied up the parent
 * chain on each request, so changing a frame moves its descendants with nothing to refresh.
 * Positions and orientations pass between two frames through the root: out by one frame's world
 * transform, back by the inverse of the other's. Nothing here locks, so callers must keep writers
 * and readers of a tree apart.
 */
#include "meshview/scene_frame.h"

#include <cmath>

namespace quarvel {

Vec3 operator+(const Vec3& a, const Vec3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Vec3 operator-(const Vec3& a, const Vec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec3 operator*(const Vec3& a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}

double Dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double Length(const Vec3& a)
{
    return std::sqrt(Dot(a, a));
}

Vec3 Normalized(const Vec3& a)
{
    const double length = Length(a);
    // The test avoids a division by zero; callers recognise a zero vector by the length 0 of the
    // result.
    return length > 0 ? a * (1.0 / length) : a;
}

Matrix4 Matrix4::Scale(double sx, double sy, double sz)
{
    Matrix4 r;
    r.m[0][0] = sx;
    r.m[1][1] = sy;
    r.m[2][2] = sz;
    return r;
}

Matrix4 Matrix4::Rotation(double ax, double ay, double az, double theta)
{
    Matrix4 r;
    const Vec3 a = Normalized({ax, ay, az});
    // With a zero axis the formula below would leave cos(theta) on the diagonal, a uniform scale
    // instead of a rotation.
    if (Length(a) == 0) {
        return r;
    }
    // Rodrigues' formula for the column-vector rotation R, stored transposed (row vectors).
    const double c = std::cos(theta), s = std::sin(theta), t = 1 - c;
    const double R[3][3] = {
        {t * a.x * a.x + c, t * a.x * a.y - s * a.z, t * a.x * a.z + s * a.y},
        {t * a.x * a.y + s * a.z, t * a.y * a.y + c, t * a.y * a.z - s * a.x},
        {t * a.x * a.z - s * a.y, t * a.y * a.z + s * a.x, t * a.z * a.z + c},
    };
    // A quarter turn about z has R[1][0] = 1, stored in m[0][1], so the row vector (1, 0, 0) comes
    // out as (0, 1, 0).
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r.m[i][j] = R[j][i];
        }
    }
    return r;
}

Matrix4 Matrix4::Translation(double tx, double ty, double tz)
{
    Matrix4 r;
    r.m[3][0] = tx;
    r.m[3][1] = ty;
    r.m[3][2] = tz;
    return r;
}

Vec3 Matrix4::TransformPoint(const Vec3& p) const
{
    return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
            p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
            p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
}

// Row 3 is left out, so translation does not alter a direction. AffineInverse relies on this to
// send a translation through the 3 x 3 part alone.
Vec3 Matrix4::TransformDirection(const Vec3& d) const
{
    return {d.x * m[0][0] + d.y * m[1][0] + d.z * m[2][0],
            d.x * m[0][1] + d.y * m[1][1] + d.z * m[2][1],
            d.x * m[0][2] + d.y * m[1][2] + d.z * m[2][2]};
}

Matrix4 Matrix4::AffineInverse() const
{
    // The 3 x 3 part by its adjugate, then the translation row through it.
    const double(&a)[4][4] = m;
    // The cofactors of the first row serve twice: for the determinant and as the first column of
    // the inverse.
    const double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    const double c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    const double c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    const double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    Matrix4 r;
    // Callers get no failure code: a zero, infinite or NaN determinant yields the identity and
    // their conversion goes on with it.
    if (det == 0 || !std::isfinite(det)) {
        return r;
    }
    const double k = 1.0 / det;
    r.m[0][0] = c00 * k;
    r.m[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * k;
    r.m[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * k;
    r.m[1][0] = c01 * k;
    r.m[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * k;
    r.m[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * k;
    r.m[2][0] = c02 * k;
    r.m[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * k;
    r.m[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * k;
    // From p' = p * A + t follows p = p' * A^-1 - t * A^-1, so the 3 x 3 part must be filled in
    // first. Scale 2 with translation 6 inverts to scale 0.5 with translation -3.
    const Vec3 t = r.TransformDirection({a[3][0], a[3][1], a[3][2]});
    r.m[3][0] = -t.x;
    r.m[3][1] = -t.y;
    r.m[3][2] = -t.z;
    return r;
}

Matrix4 operator*(const Matrix4& a, const Matrix4& b)
{
    Matrix4 r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) {
                s += a.m[i][k] * b.m[k][j];
            }
            r.m[i][j] = s;
        }
    }
    return r;
}

Matrix4 SceneFrame::WorldTransform() const
{
    Matrix4 r = m_transform;
    // Ancestors multiply on the right, nearest first, because a row vector meets the leftmost
    // matrix first. The root's own transform is included.
    for (const SceneFrame* f = m_parent; f != nullptr; f = f->m_parent) {
        r = r * f->m_transform;
    }
    return r;
}

// The side t is multiplied on decides what it acts about. For a frame at (5, 0, 0) given a quarter
// turn about z, kBefore turns it in place, while kAfter swings it round the parent's origin to (0,
// 5, 0).
void SceneFrame::AddTransform(CombineMode mode, const Matrix4& t)
{
    switch (mode) {
        case CombineMode::kReplace:
            m_transform = t;
            break;
        case CombineMode::kBefore:
            m_transform = t * m_transform;
            break;
        case CombineMode::kAfter:
            m_transform = m_transform * t;
            break;
    }
}

void SceneFrame::AddScale(CombineMode mode, double sx, double sy, double sz)
{
    AddTransform(mode, Matrix4::Scale(sx, sy, sz));
}

void SceneFrame::AddRotation(CombineMode mode, double ax, double ay, double az, double theta)
{
    AddTransform(mode, Matrix4::Rotation(ax, ay, az, theta));
}

void SceneFrame::AddTranslation(CombineMode mode, double tx, double ty, double tz)
{
    AddTransform(mode, Matrix4::Translation(tx, ty, tz));
}

Vec3 SceneFrame::GetPosition(const SceneFrame& reference) const
{
    const Vec3 world = WorldTransform().TransformPoint({0, 0, 0});
    return reference.WorldTransform().AffineInverse().TransformPoint(world);
}

void SceneFrame::SetPosition(const SceneFrame& reference, const Vec3& p)
{
    // Row 3 is measured in the parent, so p goes from reference up to the root and then down into
    // the parent. A frame without a parent takes the root coordinates as they are.
    Vec3 inParent = reference.WorldTransform().TransformPoint(p);
    if (m_parent != nullptr) {
        inParent = m_parent->WorldTransform().AffineInverse().TransformPoint(inParent);
    }
    m_transform.m[3][0] = inParent.x;
    m_transform.m[3][1] = inParent.y;
    m_transform.m[3][2] = inParent.z;
}

void SceneFrame::GetOrientation(const SceneFrame& reference, Vec3& direction, Vec3& up) const
{
    // Only directions go through this product, so the positions of both frames drop out;
    // normalizing then removes any scale gathered along the two chains.
    const Matrix4 toReference = WorldTransform() * reference.WorldTransform().AffineInverse();
    direction = Normalized(toReference.TransformDirection({0, 0, 1}));
    up = Normalized(toReference.TransformDirection({0, 1, 0}));
}

int SceneFrame::SetOrientation(const SceneFrame& reference, const Vec3& direction, const Vec3& up)
{
    const Vec3 z = Normalized(direction);
    // Takes away the share of up that lies along z: up (0, 1, 1) with direction (0, 0, 1) leaves y
    // = (0, 1, 0).
    const Vec3 y = Normalized(up - z * Dot(up, z));
    if (Length(z) == 0 || Length(y) < 1e-12) {
        return 0;
    }
    // The order matters: y = (0, 1, 0) and z = (0, 0, 1) give x = (1, 0, 0), and swapping them
    // would mirror the frame.
    const Vec3 x = Cross(y, z);
    // The axes in reference's coordinates, then in the parent's.
    Matrix4 toParent = reference.WorldTransform();
    if (m_parent != nullptr) {
        toParent = toParent * m_parent->WorldTransform().AffineInverse();
    }
    const Vec3 axes[3] = {toParent.TransformDirection(x), toParent.TransformDirection(y),
                          toParent.TransformDirection(z)};
    // Rows 0 to 2 are the frame's axes seen from the parent. Each is normalized after the
    // conversion, since scale in the frames between would stretch it. Row 3, the position, is not
    // written.
    for (int i = 0; i < 3; ++i) {
        const Vec3 a = Normalized(axes[i]);
        m_transform.m[i][0] = a.x;
        m_transform.m[i][1] = a.y;
        m_transform.m[i][2] = a.z;
        m_transform.m[i][3] = 0;
    }
    return 1;
}

}  // namespace quarvel
