// Where a 2D plot gets its values: an interface, so that the plot's sampling can be tested with
// plain functions and the window can evaluate the live model.
#pragma once

namespace quarvel {

class CModel;
class ITimeSource;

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

// Samples the first object of a live model through EvaluateCurvePoint and EvaluatePlanePoint at
// the time values of frameNumber (a 1-based position in times; times may be nullptr, an empty
// curve, which gives the model's default times). The model must outlive the sampler.
class CModelPlotSampler : public IPlotSampler
{
public:
    CModelPlotSampler(CModel& model, const ITimeSource* times, int frameNumber)
        : m_model(model), m_times(times), m_frameNumber(frameNumber)
    {
    }
    int CurveValue(double u, int group, double& value) override;
    int PlaneValue(double u, double v, int group, double& value) override;

private:
    CModel& m_model;
    const ITimeSource* m_times;
    int m_frameNumber;
};

}  // namespace quarvel
