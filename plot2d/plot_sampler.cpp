#include "plot2d/plot_sampler.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "model/model.h"
#include "model/model_eval.h"

namespace quarvel {

namespace {

// The plane evaluator takes floats; a coordinate beyond the float range is clamped to it (a
// plain conversion would be undefined).
float ToFloat(double d)
{
    if (std::isnan(d)) {
        return static_cast<float>(d);
    }
    return static_cast<float>(
        std::clamp(d, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

}  // namespace

void IPlotSampler::PlaneRow(const double* u, double v, int n, int group, double* values, int* ok)
{
    for (int i = 0; i < n; ++i) {
        ok[i] = PlaneValue(u[i], v, group, values[i]);
    }
}

int CModelPlotSampler::CurveValue(double u, int group, double& value)
{
    int ok = 0;
    value = EvaluateCurvePoint(m_model, m_times, m_frameNumber, u, group, &ok);
    return ok;
}

int CModelPlotSampler::PlaneValue(double u, double v, int group, double& value)
{
    int ok = 0;
    value = EvaluatePlanePoint(m_model, m_times, m_frameNumber, ToFloat(u), ToFloat(v), group, &ok);
    return ok;
}

}  // namespace quarvel
