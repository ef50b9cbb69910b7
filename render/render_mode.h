// Which renderer draws a model, chosen from its first object alone.
#pragma once

namespace quarvel {

class CModel;

enum RenderMode : int {
    RenderModePolygonized = 0,    // polygonized mesh, built on the render worker
    RenderModeExplicitPlot = 1,   // value = f(u): 2D plot
    RenderModeImplicitPlot = 2,   // f(u, v) = level: 2D plot
    RenderModeFunctionGraph = 3,  // value = f(u, v): 3D function graph
};

// With A = HasSingleAxisCoordinate, B = ValueOnAxis and C = not IsSolidModel (all of the first
// object): 1 when A and B hold, else 3 when C and B hold, else 2 when C holds, else 0. Objects
// after the first are never looked at. Callers make sure the model has an object; a model without
// one is not solid and gives 2.
int RenderModeOf(const CModel& model);

}  // namespace quarvel
