// The time curve: the ordered time points of an animation, each with one value per time variable
// T1, T2, T3 and, once rendered as a polygonized frame, the job that keeps that frame. Positions
// are 1-based from the head. One application-wide instance lives among the process-wide objects
// (app/process.h); the plot and graph windows read it through ITimeSource.
//
// User-interface thread, except that the animation worker walks the curve (PointAt, the cursor)
// while the animation frames dialog is open and nothing else can change it.
#pragma once

#include <memory>
#include <vector>

#include "model/model.h"
#include "model/model_eval.h"
#include "render/render_job.h"

namespace quarvel {

struct TimePoint
{
    TimePoint() = default;
    TimePoint(double t1Value, double t2Value, double t3Value)
        : t1(t1Value), t2(t2Value), t3(t3Value)
    {
    }
    double t1 = 0.0;  // a variable that no object uses holds 0.0
    double t2 = 0.0;
    double t3 = 0.0;
    // The job that renders and keeps this frame; empty until an animation needs it. Deleting the
    // point deletes the job (and so the job's window).
    std::unique_ptr<CRenderJob> job;
};

// More points than this are refused by every insertion: a curve of this many frames is already
// hours of film, and a typed quantity must not make the program allocate without end.
inline constexpr int kMaxTimePoints = 100000;

class CTimeCurve : public ITimeSource
{
public:
    CTimeCurve() = default;
    CTimeCurve(const CTimeCurve&) = delete;
    CTimeCurve& operator=(const CTimeCurve&) = delete;
    // Frees every point with its job, then the snapshot. Jobs must not be rendering by then.
    ~CTimeCurve() override;

    int Count() const { return static_cast<int>(m_points.size()); }
    TimePoint* Head() const { return PointAt(1); }
    // The point at position 1..Count(); nullptr outside.
    TimePoint* PointAt(int position) const;
    // The 1-based position of point; 0 when it is not in the curve (or null).
    int PositionOf(const TimePoint* point) const;

    // Appends point; returns it, or nullptr (point dropped) when the curve is full.
    TimePoint* Append(std::unique_ptr<TimePoint> point);
    // Puts point before the point at position; position Count() + 1 appends. Returns nullptr
    // (point dropped, nothing changed) for a position outside 1..Count() + 1 or a full curve.
    TimePoint* InsertAt(int position, std::unique_ptr<TimePoint> point);
    // Takes point out of the curve and hands it back (nullptr when it is not in it). The cursor
    // is cleared when it stood on the point; the selected point is left alone.
    std::unique_ptr<TimePoint> Unlink(TimePoint* point);
    // Removes and deletes point with its job; forgets it as the selected point. 0 when the point
    // is not in the curve.
    int DeletePoint(TimePoint* point);
    // Deletes the job of every point (the points stay): before the windows' toolkit goes.
    void DropJobs();
    // Deletes every point with its job; the cursor is cleared. The selected point is left as it
    // is (it no longer counts: CurrentPoint falls back to the head).
    void DeleteAll();

    // Deletes the job of every point, then replaces the snapshot with a fresh one of model.
    // Returns 0 when the copy cannot be made (the curve then has no snapshot).
    int Reset(const CModel& model);
    // The copy of the model taken by the last Reset; nullptr before the first.
    const CModel* Snapshot() const { return m_snapshot.get(); }

    // The selected point while it is in the curve, else the head (nullptr for an empty curve).
    TimePoint* CurrentPoint() const;
    // Whether some point has a job that is rendered.
    bool AnyFrameRendered() const;

    // The frame chosen as the single frame of animations; nullptr means the first point.
    TimePoint* Selected() const { return m_selected; }
    void SetSelected(TimePoint* point) { m_selected = point; }
    // 1 when animations run over all frames, 0 for a single frame (0 at start).
    int AllFrames() const { return m_allFrames; }
    void SetAllFrames(int allFrames) { m_allFrames = allFrames != 0 ? 1 : 0; }

    // The walk shared by the animation and the film: the cursor goes to the head (First) or one
    // point on (Next) and the point there is returned; nullptr at the end, which clears the
    // cursor. SetCursor puts it on a point of the curve (nullptr clears it).
    TimePoint* First();
    TimePoint* Next();
    TimePoint* Cursor() const;
    void SetCursor(TimePoint* point);

    // ITimeSource: the points' values for the plot and graph windows.
    int TimePointCount() const override { return Count(); }
    void TimePointValues(int position, double& t1, double& t2, double& t3) const override;

private:
    std::vector<std::unique_ptr<TimePoint>> m_points;
    CModelPtr m_snapshot;
    TimePoint* m_selected = nullptr;
    int m_cursor = -1;  // 0-based index of the cursor's point, -1 for none
    int m_allFrames = 0;
};

}  // namespace quarvel
