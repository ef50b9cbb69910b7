// Where a model's objects and camera stand in the left-handed scene. The mesh view and the ray
// tracer both place them with these functions, so the two windows show a model from the same
// place. All inputs are in the model's right-handed space; z is negated on the way in.
#pragma once

#include "meshview/scene_frame.h"
#include "model/model_types.h"

namespace quarvel {

// The world frame's transform in the scene: a translation to lookAt.
Matrix4 WorldPlacement(const double lookAt[3]);

// An object frame's transform in the world frame: the object's scale (magnitudes), its rotations
// about x, y, z (degrees; x and y change sign in the left-handed scene) and its translation,
// taken relative to lookAt because the world frame stands there. A mesh vertex (x, y, -z) of
// model point (x, y, z) times this, times WorldPlacement, is the vertex in the scene.
Matrix4 ObjectPlacement(const CTransform& t, const double lookAt[3]);

// The camera frame's transform in the scene: at position, its z axis toward lookAt, its y axis
// from sky. Returns 0 when the camera sits on lookAt or sky lies along the view; cameraToScene
// then holds only the translation to position (the camera keeps the scene's axes).
int CameraPlacement(const double position[3], const double lookAt[3], const double sky[3],
                    Matrix4& cameraToScene);

}  // namespace quarvel
