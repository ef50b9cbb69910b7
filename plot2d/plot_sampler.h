// Where a 2D plot gets its values: an interface, so that the plot's sampling can be tested with
// plain functions and the window can evaluate the live model.
#pragma once

#include "model/model_eval.h"

namespace quarvel {

class CModel;

class IPlotSampler
{
public:
    virtual ~IPlotSampler() = default;
    // The explicit curve's value at u for curve (group) index group. Returns 1, or 0 when the
    // evaluation failed (value then undefined).
    virtual int CurveValue(double u, int group, double& value) = 0;
    // The implicit curve's value at (u, v), the level already subtracted. Returns 1 or 0 as above.
    virtual int PlaneValue(double u, double v, int group, double& value) = 0;
    // PlaneValue at (u[i], v) for i = 0 .. n-1 into values[i] and ok[i]. The default goes point by
    // point; a sampler with a row evaluator overrides it.
    virtual void PlaneRow(const double* u, double v, int n, int group, double* values, int* ok);
};

// Samples the first object of a live model as EvaluateCurvePoint and EvaluatePlanePoint do, at
// the time values of frameNumber (a 1-based position in times; times may be nullptr, an empty
// curve, which gives the model's default times), with the user's Eps and Alpha as they are when
// the sampler is made. One sampler serves one drawing: it prepares a plot evaluator once per
// curve (group) and reuses it for every point, and samples plane rows through the row
// evaluator. The model must outlive the sampler and its first object must not change meanwhile.
class CModelPlotSampler : public IPlotSampler
{
public:
    CModelPlotSampler(CModel& model, const ITimeSource* times, int frameNumber)
        : m_model(model),
          m_times(times),
          m_frameNumber(frameNumber),
          m_settings(CurrentEvalSettings())
    {
    }
    int CurveValue(double u, int group, double& value) override;
    int PlaneValue(double u, double v, int group, double& value) override;
    void PlaneRow(const double* u, double v, int n, int group, double* values, int* ok) override;

private:
    // The evaluator of kind for group, prepared when it is first needed for that group.
    CPlotEvaluator& Evaluator(PlotEvalKind kind, int group);

    CModel& m_model;
    const ITimeSource* m_times;
    int m_frameNumber;
    EvalSettings m_settings;
    CPlotEvaluator m_curve;
    CPlotEvaluator m_plane;
    bool m_curveReady = false;
    bool m_planeReady = false;
};

}  // namespace quarvel
