/*
 * Turns model placements into scene matrices by composing frames, negating z where right-handed
 * coordinates enter the left-handed scene.
 */
#include "meshview/scene_placement.h"

#include <cmath>

#include "meshview/poly_scene.h"

namespace quarvel {

Matrix4 WorldPlacement(const double lookAt[3])
{
    return Matrix4::Translation(lookAt[0], lookAt[1], -lookAt[2]);
}

Matrix4 ObjectPlacement(const CTransform& t, const double lookAt[3])
{
    SceneFrame f;
    f.AddScale(CombineMode::kReplace, std::fabs(t.scale[0]), std::fabs(t.scale[1]),
               std::fabs(t.scale[2]));
    // Mirroring z reverses turns about x and y but not about z: rotate (90, 0, 90) becomes -90
    // degrees about x and +90 about z.
    f.AddRotation(CombineMode::kAfter, 1, 0, 0, -(t.rotate[0] * kDegreesToRadians));
    f.AddRotation(CombineMode::kAfter, 0, 1, 0, -(t.rotate[1] * kDegreesToRadians));
    f.AddRotation(CombineMode::kAfter, 0, 0, 1, t.rotate[2] * kDegreesToRadians);
    f.AddTranslation(CombineMode::kAfter, t.translate[0] - lookAt[0], t.translate[1] - lookAt[1],
                     -(t.translate[2] - lookAt[2]));
    return f.Transform();
}

int CameraPlacement(const double position[3], const double lookAt[3], const double sky[3],
                    Matrix4& cameraToScene)
{
    const double* P = position;
    const double* L = lookAt;
    SceneFrame scene;
    SceneFrame camera(&scene);
    camera.SetPosition(scene, {P[0], P[1], -P[2]});
    const Vec3 d{L[0] - P[0], L[1] - P[1], L[2] - P[2]};
    // Gives the part of sky square to the view, times the squared length of d: d (0, 0, 2) and sky
    // (0, 1, 0) give (0, 4, 0). It is zero when d is zero or parallel to sky.
    const Vec3 u = Cross(Cross(d, {sky[0], sky[1], sky[2]}), d);
    const int ok = camera.SetOrientation(scene, {d.x, d.y, -d.z}, {u.x, u.y, -u.z});
    cameraToScene = camera.Transform();
    return ok;
}

}  // namespace quarvel
