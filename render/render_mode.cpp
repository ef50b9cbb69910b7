/*
 * Picks the renderer from three yes-or-no answers of the model; the function graph must be tested
 * before the implicit plot, whose looser condition also matches its models.
 */
#include "render/render_mode.h"

#include "model/model.h"

namespace quarvel {

int RenderModeOf(const CModel& model)
{
    const bool singleAxis = model.HasSingleAxisCoordinate() != 0;
    const bool valueOnAxis = model.ValueOnAxis() != 0;
    const bool not3D = model.IsSolidModel() == 0;
    if (singleAxis && valueOnAxis) {
        return RenderModeExplicitPlot;
    }
    if (not3D && valueOnAxis) {
        return RenderModeFunctionGraph;
    }
    if (not3D) {
        return RenderModeImplicitPlot;
    }
    return RenderModePolygonized;
}

}  // namespace quarvel
