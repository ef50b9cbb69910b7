// The settings of the model and of its objects, grouped by who keeps them, as value types.
//
// Every copy of an object or a model (CModelObject::Clone, CModel::Snapshot, CModel::RebindObject)
// copies these structs by assignment, never field by field, so that a setting added to a struct
// travels with every copy. A new setting goes into the struct whose copies should keep it; a
// setting that no struct fits gets a struct of its own, with its copy rule written beside it.
#pragma once

#include <vector>

#include "model/model_types.h"

namespace quarvel {

// What a user sets on one object for its renders and plots. Kept by Clone and, across a
// recompilation of the function, by RebindObject.
struct CObjectRenderSettings
{
    // The object's own box. It starts as the default model space: that is what a user expects to
    // see when first choosing a custom box for the object.
    CSpaceBox ownSpace;
    int useOwnSpace = 0;  // 1: renderers use ownSpace; 0: the model's defaultSpace
    CPlotAxis verticalAxis{"Y", 2.0f, 1.0f, "%3.1f"};
    CPlotAxis horizontalAxis{"X", 2.0f, 1.0f, "%3.1f"};
    int showAxes = 1;
    int showLabels = 1;
    int showGrid = 0;
    std::vector<double> groupValues;  // values a Group assignment runs through
    CTransform transform;
    CRgbColor raytraceColor{0, 255, 0};
    int gridLines[3] = {25, 25, 25};  // polygonization grid counts for X, Y, Z
    CRgbColor polygonizeColor{0, 255, 0};
    // 1: polygonization skips the space that interval bounds prove empty or full (the polygons
    // stay the same); 0 samples every grid point.
    int prunePolygonize = 1;

    bool operator==(const CObjectRenderSettings&) const = default;
};

// The ray tracer's step control of one object. It depends on how steep the function is, so Clone
// keeps it and RebindObject returns it to these defaults for the recompiled function.
struct CObjectTracing
{
    int autoMaxGradient = 1;
    float maxGradient = 10.0f;
    float accuracy = 0.001f;

    bool operator==(const CObjectTracing&) const = default;
};

// The model-wide render settings: scene, camera and images. Snapshot copies them into every
// render's model.
struct CModelRenderSettings
{
    CSpaceBox defaultSpace;  // -10 .. 10 on each axis
    float defaultT1 = 0.0f;
    float defaultT2 = 0.0f;
    float defaultT3 = 0.0f;
    float cameraPosition[3] = {10.0f, 10.0f, 10.0f};
    float lookAt[3] = {0.0f, 0.0f, 0.0f};
    float skyVector[3] = {0.0f, 1.0f, 0.0f};
    CImageSize raytraceImageSize;  // 320 x 240
    CRgbColor raytraceBackground{255, 255, 255};
    CImageSize polygonizeImageSize;  // 320 x 240; also the 2D and 3D plot windows
    CRgbColor polygonizeBackground{255, 255, 255};
    int surfaceKind = 2;  // 0 points, 1 wireframe, 2 solid
    int flatShading = 1;  // 1 flat, 0 Gouraud
    int lightingOn = 1;
    int ditheringOn = 0;
    int antialiasingOn = 0;

    bool operator==(const CModelRenderSettings&) const = default;
};

// How the user interface treats the model; no render reads them, so a Snapshot leaves them at
// their defaults.
struct CModelEditOptions
{
    int autoAddModel = 1;    // "Auto Add Model"
    int autoEstimate2D = 1;  // "Auto Estimate (for 2D cases)"

    bool operator==(const CModelEditOptions&) const = default;
};

}  // namespace quarvel
