/*
 * Checks that a render process runs one body at a time, refuses a start it cannot carry out, and
 * passes a stop request on to the running body. Bodies are plain functions taking a void pointer,
 * and the tests steer them through atomics in a shared Gate, so a body can be held at a known
 * point while the test thread looks at the process. The later tests put a real single-frame job on
 * a worker thread, with a fake scene and a recording window writing to one log. The test thread
 * reads that log only after Wait, since the log itself is not shown to have any locking.
 */
#include "render/render_process.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "lang/evaluator.h"
#include "render/render_job.h"
#include "tests/render/render_fixture.h"

namespace quarvel {
namespace {

using test::AddSphere;
using test::FailingRunner;
using test::FakeScene;
using test::RecordingWindow;
using test::RenderLog;
using test::StdThreadRunner;
using test::SyncRunner;

// A body that runs until released or stopped.
struct Gate
{
    // Set by the body and awaited by the test; the other two flags go the opposite way. Atomics
    // are needed because both threads use them without a lock.
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    std::atomic<bool> stop{false};
    std::atomic<int> runs{0};
};

int GateBody(void* argument)
{
    auto& gate = *static_cast<Gate*>(argument);
    gate.entered = true;
    while (!gate.release && !gate.stop) {
        std::this_thread::yield();
    }
    // Counted on the way out, so runs == 1 means the body has finished, not merely started.
    ++gate.runs;
    return 1;
}

void StopGate(void* argument)
{
    // Called by the thread that asks for the stop while the body spins on another, so it only sets
    // a flag and does not wait.
    static_cast<Gate*>(argument)->stop = true;
}

int CountBody(void* argument)
{
    ++static_cast<Gate*>(argument)->runs;
    return 1;
}

void WaitFor(const std::atomic<bool>& flag)
{
    // There is no timeout: if the flag is never set, the test hangs instead of failing.
    while (!flag) {
        std::this_thread::yield();
    }
}

TEST(RenderProcessTest, StartIsRefusedWithoutBodyOrThread)
{
    Gate gate;
    CRenderProcess sync(std::make_unique<SyncRunner>());
    // A null body is refused before anything runs, and the process stays idle.
    EXPECT_FALSE(sync.Start(nullptr, &gate));
    EXPECT_TRUE(sync.IsIdle());
    // A body that ends before Start returns still leaves the process idle.
    EXPECT_TRUE(sync.Start(&CountBody, &gate));
    EXPECT_TRUE(sync.IsIdle());
    EXPECT_EQ(gate.runs, 1);

    CRenderProcess failing(std::make_unique<FailingRunner>());
    EXPECT_FALSE(failing.Start(&CountBody, &gate, &StopGate));
    EXPECT_TRUE(failing.IsIdle());
    failing.RequestStop();  // the failed start left no stop behind
    EXPECT_FALSE(gate.stop);

    CRenderProcess none(nullptr);
    EXPECT_FALSE(none.Start(&CountBody, &gate));
    EXPECT_TRUE(none.IsIdle());
    // Still 1 from the synchronous run: neither the failing runner nor the missing one called the
    // body.
    EXPECT_EQ(gate.runs, 1);
}

TEST(RenderWorkerThreadTest, SecondStartIsRefusedWhileTheWorkerRuns)
{
    Gate gate;
    Gate other;
    CRenderProcess process(std::make_unique<StdThreadRunner>());
    ASSERT_TRUE(process.Start(&GateBody, &gate, &StopGate));
    // A successful Start does not say that the body has begun; this does, and the gate then holds
    // it there.
    WaitFor(gate.entered);
    EXPECT_FALSE(process.IsIdle());
    EXPECT_FALSE(process.Start(&CountBody, &other));
    // The body ends through release, not stop, which is why gate.stop is still false below.
    gate.release = true;
    while (!process.IsIdle()) {  // the user-interface thread polls
        std::this_thread::yield();
    }
    EXPECT_EQ(gate.runs, 1);
    EXPECT_EQ(other.runs, 0);
    EXPECT_FALSE(gate.stop);
    // Idle as soon as the body returned: the next start is accepted.
    EXPECT_TRUE(process.Start(&CountBody, &other));
    // Without this the count could be read before the worker has raised it.
    process.Wait();
    EXPECT_EQ(other.runs, 1);
}

TEST(RenderWorkerThreadTest, DestructionStopsTheRunningBodyAndJoins)
{
    Gate gate;
    {
        // The inner scope ends with the body still spinning and release never set. Only a
        // destructor that requests the stop and then joins lets the test go on, and the join makes
        // runs readable afterwards.
        CRenderProcess process(std::make_unique<StdThreadRunner>());
        ASSERT_TRUE(process.Start(&GateBody, &gate, &StopGate));
        WaitFor(gate.entered);
    }
    EXPECT_TRUE(gate.stop);
    EXPECT_EQ(gate.runs, 1);
}

// The single-frame job rendering on a real worker while the user-interface thread polls.
struct WorkerRig
{
    WorkerRig() : job(0, 0, 0, 0, 1)
    {
        auto w = std::make_unique<RecordingWindow>(log);
        auto s = std::make_unique<FakeScene>(log);
        // The job takes ownership of the scene below; this raw pointer is kept to script it and
        // stays valid only while the job holds its view.
        scene = s.get();
        job.AttachView(std::move(w), std::move(s));
    }
    RenderLog log;
    CModel model;
    CRenderProcess process{std::make_unique<StdThreadRunner>()};
    // Destroyed before the process declared above it, so a test calls Wait before the rig goes out
    // of scope.
    CPolygonizedModelJob job;
    FakeScene* scene = nullptr;
};

TEST(RenderWorkerThreadTest, StopEndsTheRenderAndTheNextStartsAtOnce)
{
    WorkerRig rig;
    ASSERT_NE(AddSphere(rig.model, "ball", 20), nullptr);
    ASSERT_TRUE(rig.job.SetModel(rig.model));
    std::atomic<bool> atSecondSlice{false};
    std::atomic<bool> release{false};
    // The worker calls this after a step and is held at the second one, so the stop request falls
    // at a known point of the render.
    rig.scene->afterStep = [&](long long step) {
        if (step == 2) {
            atSecondSlice = true;
            WaitFor(release);
        }
    };
    ASSERT_TRUE(StartJobRender(rig.process, rig.job, 0));
    WaitFor(atSecondSlice);
    EXPECT_FALSE(rig.process.IsIdle());
    EXPECT_TRUE(rig.job.IsBusy());
    EXPECT_EQ(rig.job.State(), JobRendering);
    // Render Frame while busy: refused, and the running job's state is untouched.
    EXPECT_FALSE(StartJobRender(rig.process, rig.job, 0));
    rig.process.RequestStop();
    EXPECT_TRUE(rig.job.StopRequested());
    // Released only after the stop is requested; the other way round, the worker could run on to
    // later slices first.
    release = true;
    while (!rig.process.IsIdle()) {
        std::this_thread::yield();
    }
    rig.process.Wait();
    EXPECT_FALSE(rig.job.IsRendered());
    EXPECT_FALSE(rig.job.IsBusy());
    EXPECT_EQ(rig.log.captions.back(), "Rendering stopped");
    // Two of 20 slices are done when the stop comes: 2 / 20 = 10%.
    EXPECT_EQ(rig.log.captions[rig.log.captions.size() - 2], "Rendering 10%");
    EXPECT_FALSE(rig.job.Prepared().IsPrepared());

    // Stopping an idle process twice is harmless; Render Frame right after a stop renders.
    rig.process.RequestStop();
    rig.process.RequestStop();
    // Hook and log are reset while no worker runs, so the last caption checked below belongs to
    // the second render.
    rig.scene->afterStep = nullptr;
    rig.log = RenderLog{};
    ASSERT_TRUE(StartJobRender(rig.process, rig.job, 0));
    rig.process.Wait();
    EXPECT_TRUE(rig.job.IsRendered());
    EXPECT_EQ(rig.log.captions.back(), "Polygonized Model");
}

TEST(RenderWorkerThreadTest, HundredRendersInARow)
{
    WorkerRig rig;
    ASSERT_NE(AddSphere(rig.model, "ball", 4), nullptr);
    ASSERT_NE(AddSphere(rig.model, "second", 3), nullptr);
    rig.scene->polygonize = true;
    for (int i = 0; i < 100; ++i) {
        // The count cycles through 4, 5 and 6, so a render that reused the previous copy would
        // show a wrong number of steps.
        rig.model.objects[0]->gridLines[2] = 4 + i % 3;  // each render gets a fresh copy
        ASSERT_TRUE(rig.job.SetModel(rig.model));
        rig.log = RenderLog{};
        ASSERT_TRUE(StartJobRender(rig.process, rig.job, 0));
        rig.process.Wait();
        ASSERT_TRUE(rig.process.IsIdle());
        ASSERT_TRUE(rig.job.IsRendered());
        // Slices of both objects are summed: for i = 2 that is 4 + 2 + 3 = 9.
        ASSERT_EQ(rig.job.StepsDone(), 4 + i % 3 + 3);
        ASSERT_GT(rig.log.polygons, 0);
        ASSERT_EQ(rig.log.captions.back(), "Polygonized Model");
    }
}

TEST(RenderWorkerThreadTest, EpsAndAlphaSetDuringARenderReachTheNextOne)
{
    // Both values are shared by the whole program, so they are saved here and put back at the end
    // for the tests that follow.
    const float oldEps = GetEps();
    const float oldAlpha = GetAlpha();
    WorkerRig rig;
    CModelObject* ball = AddSphere(rig.model, "ball", 40);
    ASSERT_NE(ball, nullptr);
    ball->gridLines[0] = ball->gridLines[1] = 40;
    ASSERT_TRUE(rig.job.SetModel(rig.model));
    rig.scene->polygonize = true;  // the worker evaluates while the values change
    ASSERT_TRUE(SetEps(1e-4f));
    ASSERT_TRUE(SetAlpha(0.5f));
    ASSERT_TRUE(StartJobRender(rig.process, rig.job, 0));
    // None of the values written here equals the 1e-4 and 0.5 set before the start, so a render
    // that picked one up midway would be noticed.
    for (int i = 0; !rig.process.IsIdle(); ++i) {
        SetEps(i % 2 ? 1e-3f : 1e-2f);
        SetAlpha(i % 2 ? 0.25f : 0.75f);
    }
    rig.process.Wait();
    // One entry means the values were recorded once for the whole render, not once per slice.
    ASSERT_EQ(rig.log.epsSeen.size(), 1u);
    EXPECT_EQ(rig.log.epsSeen[0], 1e-4f);
    EXPECT_EQ(rig.log.alphaSeen[0], 0.5f);
    EXPECT_TRUE(rig.job.IsRendered());
    SetEps(oldEps);
    SetAlpha(oldAlpha);
}

}  // namespace
}  // namespace quarvel
