/*
 * Keeps an animation's time points in an ordered vector that owns them and, through them, their
 * render jobs. Callers speak in 1-based positions while the vector and the cursor use 0-based
 * indexes, so a conversion by one recurs throughout. Single points enter through InsertAt and
 * leave through Unlink, and both adjust the cursor so that a walk with First and Next keeps its
 * place. The selected point is a raw pointer, looked up in the vector again before CurrentPoint
 * returns it.
 */
#include "render/time_curve.h"

#include <algorithm>
#include <new>

namespace quarvel {

CTimeCurve::~CTimeCurve()
{
    m_points.clear();
    m_snapshot.reset();
}

TimePoint* CTimeCurve::PointAt(int position) const
{
    if (position < 1 || position > Count()) {
        return nullptr;
    }
    return m_points[static_cast<std::size_t>(position - 1)].get();
}

int CTimeCurve::PositionOf(const TimePoint* point) const
{
    if (point == nullptr) {
        return 0;
    }
    // Walk back from the tail, counting down from count.
    for (int k = Count(); k >= 1; --k) {
        if (m_points[static_cast<std::size_t>(k - 1)].get() == point) {
            return k;
        }
    }
    return 0;
}

TimePoint* CTimeCurve::Append(std::unique_ptr<TimePoint> point)
{
    return InsertAt(Count() + 1, std::move(point));
}

TimePoint* CTimeCurve::InsertAt(int position, std::unique_ptr<TimePoint> point)
{
    if (!point || position < 1 || position > Count() + 1 || Count() >= kMaxTimePoints) {
        return nullptr;
    }
    // Taken before the move below, which leaves point empty.
    TimePoint* raw = point.get();
    try {
        m_points.insert(m_points.begin() + (position - 1), std::move(point));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // Inserting at position 2 fills index 1: a cursor at 1 or beyond moves up by one, a cursor at
    // 0 stays, and -1 (no cursor) is below every index, so it stays too.
    if (m_cursor >= position - 1) {
        ++m_cursor;  // the cursor stays on its point
    }
    return raw;
}

std::unique_ptr<TimePoint> CTimeCurve::Unlink(TimePoint* point)
{
    const int position = PositionOf(point);
    if (position == 0) {
        return nullptr;
    }
    const int index = position - 1;
    std::unique_ptr<TimePoint> taken = std::move(m_points[static_cast<std::size_t>(index)]);
    m_points.erase(m_points.begin() + index);
    if (m_cursor == index) {
        m_cursor = -1;
    } else if (m_cursor > index) {
        --m_cursor;
    }
    return taken;
}

int CTimeCurve::DeletePoint(TimePoint* point)
{
    std::unique_ptr<TimePoint> taken = Unlink(point);
    if (!taken) {
        return 0;
    }
    if (m_selected == point) {
        m_selected = nullptr;
    }
    return 1;  // taken goes here, with its job
}

void CTimeCurve::DeleteAll()
{
    m_points.clear();
    m_cursor = -1;
}

void CTimeCurve::DropJobs()
{
    for (auto& point : m_points) {
        point->job.reset();
    }
}

int CTimeCurve::Reset(const CModel& model)
{
    DropJobs();
    m_snapshot = model.Snapshot();
    return m_snapshot ? 1 : 0;
}

TimePoint* CTimeCurve::CurrentPoint() const
{
    if (m_selected != nullptr && PositionOf(m_selected) != 0) {
        return m_selected;
    }
    return Head();
}

bool CTimeCurve::AnyFrameRendered() const
{
    return std::any_of(m_points.begin(), m_points.end(),
                       [](const auto& point) { return point->job && point->job->IsRendered(); });
}

TimePoint* CTimeCurve::First()
{
    m_cursor = m_points.empty() ? -1 : 0;
    return Cursor();
}

TimePoint* CTimeCurve::Next()
{
    if (m_cursor < 0) {
        return nullptr;
    }
    ++m_cursor;
    if (m_cursor >= Count()) {
        m_cursor = -1;
    }
    return Cursor();
}

TimePoint* CTimeCurve::Cursor() const
{
    return m_cursor < 0 ? nullptr : m_points[static_cast<std::size_t>(m_cursor)].get();
}

void CTimeCurve::SetCursor(TimePoint* point)
{
    // Position 0, for null or a point of another curve, becomes -1, which means no cursor.
    m_cursor = PositionOf(point) - 1;
}

void CTimeCurve::TimePointValues(int position, double& t1, double& t2, double& t3) const
{
    if (m_points.empty()) {
        t1 = t2 = t3 = 0.0;
        return;
    }
    // The empty curve has already returned, since clamp needs an upper bound of at least 1. With 5
    // points, position 0 reads the first and position 9 the last.
    const TimePoint* point = PointAt(std::clamp(position, 1, Count()));
    t1 = point->t1;
    t2 = point->t2;
    t3 = point->t3;
}

}  // namespace quarvel
