// Helpers of the render tests: thread runners, a window that records what the render body does
// to it, scenes that step like a polygonization (one of them polygonizes for real) and a small
// solid model.
#pragma once

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/model.h"
#include "polygonizer/model_polygonize.h"
#include "render/render_job.h"
#include "render/render_process.h"
#include "tests/model/model_fixture.h"

namespace quarvel::test {

class StdThreadRunner : public IRenderThreadRunner
{
public:
    ~StdThreadRunner() override { Join(); }
    int BeginThread(std::function<void()> procedure) override
    {
        Join();
        m_thread = std::thread(std::move(procedure));
        return 1;
    }
    void Join() override
    {
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

private:
    std::thread m_thread;
};

// Runs the body before BeginThread returns.
class SyncRunner : public IRenderThreadRunner
{
public:
    int BeginThread(std::function<void()> procedure) override
    {
        procedure();
        return 1;
    }
    void Join() override {}
};

// A runner whose threads can never be created.
class FailingRunner : public IRenderThreadRunner
{
public:
    int BeginThread(std::function<void()>) override { return 0; }
    void Join() override {}
};

// What a render did to its window and scene, in order. Written by the render body and read by
// the test after the body has returned (a join or the synchronous call orders the two).
struct RenderLog
{
    std::vector<std::string> events;
    std::vector<std::string> captions;
    std::vector<CClientPlacement> placements;
    std::vector<float> epsSeen;    // the Eps every prepared slot evaluates with, at BuildScene
    std::vector<float> alphaSeen;  // the same for Alpha
    std::vector<float> t1Seen;     // the time value T1 stored in the first object at CreateScene
    long long polygons = 0;
};

class RecordingWindow : public IRenderWindow
{
public:
    explicit RecordingWindow(RenderLog& log, int screenWidth = 1280, int screenHeight = 1000)
        : m_log(log), m_screenWidth(screenWidth), m_screenHeight(screenHeight)
    {
    }

    void Hide() override
    {
        m_log.events.push_back("hide");
        m_shown = false;
    }
    void Show() override
    {
        m_log.events.push_back("show");
        m_shown = true;
    }
    void ClearDragFlags() override { m_log.events.push_back("clear drags"); }
    void PlaceClientArea(const CClientPlacement& placement) override
    {
        m_log.events.push_back("place");
        m_log.placements.push_back(placement);
        if (placement.move) {
            m_origin = {placement.left, placement.top};
        }
    }
    void SetCaption(const std::string& caption) override
    {
        m_log.events.push_back("caption " + caption);
        m_log.captions.push_back(caption);
    }
    void Progress(int percentage) override
    {
        m_log.events.push_back("progress " + std::to_string(percentage));
    }
    void RenderEnded(bool stopped) override
    {
        m_log.events.push_back(stopped ? "ended stopped" : "ended");
    }
    void ScreenClientSize(int& width, int& height) const override
    {
        width = m_screenWidth;
        height = m_screenHeight;
    }
    bool IsShown() const override { return m_shown; }
    CScreenPoint ClientOrigin() const override { return m_origin; }

    // The user closes the window: it only hides.
    void UserCloses() { m_shown = false; }

private:
    RenderLog& m_log;
    int m_screenWidth;
    int m_screenHeight;
    bool m_shown = false;
    CScreenPoint m_origin;
};

// A scene whose build steps once per z slice of each object, checking the stop request before
// each slice, or polygonizes every object for real (polygonize = true; the stop request is then
// checked between objects only).
class FakeScene : public IRenderScene
{
public:
    explicit FakeScene(RenderLog& log) : m_log(log) {}

    bool polygonize = false;
    int createResult = 1;
    int buildResult = 1;
    // Called on the building thread after each step (1-based count over the whole build).
    std::function<void(long long)> afterStep;

    int CreateScene(const CPreparedModel& prepared) override
    {
        const CModel* model = prepared.Model();
        m_log.events.push_back(
            model != nullptr && prepared.Count() == model->Count() ? "create prepared" : "create");
        m_log.t1Seen.push_back(
            model == nullptr || model->objects.empty() ? 0.0f : model->objects[0]->coordAssign.t1);
        m_prepared = &prepared;
        m_model = model;
        return createResult;
    }
    int BuildScene(const CSceneBuild& build) override
    {
        m_log.events.push_back("build");
        // Every slot must carry the same settings; a slot that differs records a value no test
        // expects.
        float eps = m_prepared->Slot(0).settings.eps;
        float alpha = m_prepared->Slot(0).settings.alpha;
        for (const CEvalSlot& slot : m_prepared->Slots()) {
            if (slot.settings.eps != eps || slot.settings.alpha != alpha) {
                eps = alpha = -1.0f;
            }
        }
        m_log.epsSeen.push_back(eps);
        m_log.alphaSeen.push_back(alpha);
        long long steps = 0;
        for (int k = 0; k < m_model->Count(); ++k) {
            if (polygonize) {
                if (build.stop->load()) {
                    return 0;
                }
                Polygonize(k, build, steps);
                continue;
            }
            for (int slice = 0; slice < m_model->objects[static_cast<size_t>(k)]->gridLines[2];
                 ++slice) {
                if (build.stop->load()) {
                    return 0;
                }
                build.step(build.stepContext);
                if (afterStep) {
                    afterStep(++steps);
                }
            }
        }
        return buildResult;
    }
    int DrawFrame() override
    {
        m_log.events.push_back("draw");
        return 1;
    }
    void ReleaseScene() override
    {
        m_log.events.push_back("release");
        m_prepared = nullptr;
        m_model = nullptr;
    }

private:
    struct PolygonizeContext
    {
        const CSceneBuild* build;
        RenderLog* log;
    };
    void Polygonize(int k, const CSceneBuild& build, long long&)
    {
        PolygonizeContext context{&build, &m_log};
        PolygonizeOptions options;
        options.threads = 1;
        PolygonizeModelObject(
            *m_prepared, k,
            [](void* c, const double*, const double*, const double*, int) {
                ++static_cast<PolygonizeContext*>(c)->log->polygons;
            },
            [](void* c, int) {
                const CSceneBuild& b = *static_cast<PolygonizeContext*>(c)->build;
                b.step(b.stepContext);
            },
            &context, options);
    }

    RenderLog& m_log;
    const CPreparedModel* m_prepared = nullptr;
    const CModel* m_model = nullptr;
};

// The unit sphere as the model's only object, with grid counts 6, 6 and gridZ.
inline const char kSphere[] = "ball(x[3], a[0]) { ball = 1 - x[1]*x[1] - x[2]*x[2] - x[3]*x[3]; }";

inline CModelObject* AddSphere(CModel& model, const std::string& name, int gridZ)
{
    CompiledObjectPtr f = Compile(kSphere, "ball");
    CModelObject* object = f ? model.AddCompiledObject(name, "ball.qv", *f) : nullptr;
    if (object != nullptr) {
        object->gridLines[0] = 6;
        object->gridLines[1] = 6;
        object->gridLines[2] = gridZ;
        object->useOwnSpace = 1;
        object->ownSpace = CSpaceBox{-1.5f, -1.5f, -1.5f, 1.5f, 1.5f, 1.5f};
    }
    return object;
}

}  // namespace quarvel::test
