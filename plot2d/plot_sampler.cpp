/*
 * Evaluates plot points on a model through two cached evaluators, one for curves and one for
 * planes. Single values and rows both fetch theirs from Evaluator, which prepares it again only
 * when the group changes, so callers should finish one group before starting the next.
 */
#include "plot2d/plot_sampler.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "model/model.h"

namespace quarvel {

void IPlotSampler::PlaneRow(const double* u, double v, int n, int group, double* values, int* ok)
{
    for (int i = 0; i < n; ++i) {
        ok[i] = PlaneValue(u[i], v, group, values[i]);
    }
}

CPlotEvaluator& CModelPlotSampler::Evaluator(PlotEvalKind kind, int group)
{
    CPlotEvaluator& e = kind == kPlotCurve ? m_curve : m_plane;
    // The flag makes the first call prepare whatever GroupIndex() returns before any preparation.
    bool& ready = kind == kPlotCurve ? m_curveReady : m_planeReady;
    if (!ready || e.GroupIndex() != group) {
        // A failed preparation leaves e failing every evaluation, as each point would have.
        e.Prepare(m_model, kind, m_times, m_frameNumber, group, m_settings);
        ready = true;
    }
    return e;
}

int CModelPlotSampler::CurveValue(double u, int group, double& value)
{
    int ok = 0;
    value = Evaluator(kPlotCurve, group).Evaluate(PlotCoordinate(u), 0.0f, &ok);
    return ok;
}

int CModelPlotSampler::PlaneValue(double u, double v, int group, double& value)
{
    int ok = 0;
    value = Evaluator(kPlotPlane, group).Evaluate(PlotCoordinate(u), PlotCoordinate(v), &ok);
    return ok;
}

void CModelPlotSampler::PlaneRow(const double* u, double v, int n, int group, double* values,
                                 int* ok)
{
    CPlotEvaluator& e = Evaluator(kPlotPlane, group);
    float us[kRowWidth];
    float out[kRowWidth];
    const float fv = PlotCoordinate(v);
    for (int start = 0; start < n; start += kRowWidth) {
        // The last block may be shorter than the buffers: n = kRowWidth + 1 leaves m = 1. Inputs
        // are narrowed to float and results widened back, while ok is written in place at the
        // block's offset.
        const int m = std::min(kRowWidth, n - start);
        for (int i = 0; i < m; ++i) {
            us[i] = PlotCoordinate(u[start + i]);
        }
        e.EvaluateRow(us, fv, m, out, ok + start);
        for (int i = 0; i < m; ++i) {
            values[start + i] = out[i];
        }
    }
}

}  // namespace quarvel
