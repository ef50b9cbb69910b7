#include "model/model_eval.h"

#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>
#include <utility>

#include "model/model.h"
#include "model/prepared_model.h"
#include "tests/model/model_fixture.h"

namespace quarvel {
namespace {

using test::Compile;
using test::FakeTimeCurve;
using test::MakeFunction;

// x[1] + 10 x[2] + 100 x[3] + 1000 a[1]: every element shows in its own digit.
const char kDigits3[] = "f(x[3], a[1]) { f = x[1] + 10*x[2] + 100*x[3] + 1000*a[1]; }";

CModelObject* AddCompiled(CModel& model, const std::string& program, const std::string& name)
{
    CompiledObjectPtr f = Compile(program, name);
    return f ? model.AddCompiledObject(name, "test.qv", *f) : nullptr;
}

TEST(PlaneEvaluationTest, WorkedExample)
{
    // x[1] X axis, x[2] Y axis, x[3] T1 time, a[1] = 2.5, f T2 time; T1 = 0.5, T2 = 1.
    CModel model;
    CModelObject* o = AddCompiled(model, kDigits3, "f");
    ASSERT_NE(o, nullptr);
    o->coordAssign.SetKind(2, AssignT1);
    o->paramAssign.SetValue(0, 2.5f);
    o->valueAssign.SetKind(0, AssignT2);
    model.defaultT1 = 0.5f;
    model.defaultT2 = 1.0f;
    EXPECT_EQ(o->coordAssign.zAxisIndex, 2);  // still there, now naming a T1 entry
    int ok = 0;
    // x = (u, v, 0.5), a = (2.5): 3 + 40 + 50 + 2500, minus the level T2 = 1.
    EXPECT_EQ(EvaluatePlanePoint(model, nullptr, 1, 3.0f, 4.0f, 0, &ok), 2592.0f);
    EXPECT_EQ(ok, 1);
    EXPECT_FALSE(o->IsPrepared());  // released after every plot evaluation
}

TEST(PlaneEvaluationTest, PlaneFollowsTheAxisKindsAndSubtractsTheLevel)
{
    CModel model;
    CModelObject* o = AddCompiled(model, "f(x[2], a[0]) { f = x[1] + 10*x[2]; }", "f");
    ASSERT_NE(o, nullptr);
    // x[1] X axis, x[2] Z axis, f constant 1: the X-Z plane.
    o->coordAssign.AssignAxis(AssignZAxis, 1);
    o->valueAssign.SetValue(0, 1.0f);
    EXPECT_EQ(EvaluatePlanePoint(model, nullptr, 1, 2.0f, 3.0f, 0), 31.0f);

    // A transform moves geometry only.
    o->transform.Set(1, 5.0f);
    o->transform.Set(7, -2.0f);
    EXPECT_EQ(EvaluatePlanePoint(model, nullptr, 1, 2.0f, 3.0f, 0), 31.0f);

    // The Y-Z plane: u goes to Y, v to Z.
    CModel yz;
    CModelObject* p = AddCompiled(yz, "g(x[2], a[0]) { g = x[1] + 10*x[2]; }", "g");
    ASSERT_NE(p, nullptr);
    p->coordAssign.AssignAxis(AssignYAxis, 0);
    p->coordAssign.AssignAxis(AssignZAxis, 1);
    p->coordAssign.xAxisIndex = -1;
    EXPECT_EQ(EvaluatePlanePoint(yz, nullptr, 1, 2.0f, 3.0f, 0), 32.0f);
}

TEST(PlaneEvaluationTest, GroupValuesReachCoordinatesButNotParameters)
{
    // x[1] X, x[2] Y, x[3] Group, a[1] Group with stored 3; f Group.
    CModel model;
    CModelObject* o = AddCompiled(model, kDigits3, "f");
    ASSERT_NE(o, nullptr);
    o->coordAssign.SetKind(2, AssignGroup);
    o->paramAssign.SetKind(0, AssignGroup);
    o->paramAssign.SetValue(0, 3.0f);
    o->valueAssign.SetKind(0, AssignGroup);
    struct Case
    {
        const char* name;
        std::vector<double> groups;
        int index;
        float expected;
    };
    const Case cases[] = {
        {"first group", {1.0, 2.0}, 0, 1.0f + 20.0f + 100.0f + 3000.0f - 1.0f},
        {"second group", {1.0, 2.0}, 1, 1.0f + 20.0f + 200.0f + 3000.0f - 2.0f},
        {"no group values", {}, 0, 1.0f + 20.0f + 0.0f + 3000.0f},
        {"index past the values", {1.0, 2.0}, 2, 1.0f + 20.0f + 0.0f + 3000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        o->groupValues = c.groups;
        EXPECT_EQ(EvaluatePlanePoint(model, nullptr, 1, 1.0f, 2.0f, c.index), c.expected);
    }
    EXPECT_EQ(o->paramAssign.entries[0].value, 3.0f);
    o->groupValues = {7.0};
    EvaluatePlanePoint(model, nullptr, 1, 0.0f, 0.0f, 0);
    EXPECT_EQ(o->coordAssign.entries[2].value, 7.0f);  // the value stays in the entry
}

TEST(CurveEvaluationTest, TimeValuesComeFromTheWindowsFrameOrTheDefaults)
{
    // y = f(x) with a[1] T2 time.
    CModel model;
    CModelObject* o = AddCompiled(model, "f(x[1], a[1]) { f = x[1] + a[1]; }", "f");
    ASSERT_NE(o, nullptr);
    o->paramAssign.SetKind(0, AssignT2);
    o->valueAssign.AssignAxis(AssignYAxis, 0);
    model.defaultT2 = 0.25f;
    FakeTimeCurve curve;
    EXPECT_EQ(EvaluateCurvePoint(model, &curve, 1, 1.0, 0), 1.25f);  // empty curve
    EXPECT_EQ(EvaluateCurvePoint(model, nullptr, 1, 1.0, 0), 1.25f);
    curve.points = {{0, 10, 0}, {0, 20, 0}, {0, 30, 0}};
    struct Case
    {
        int frame;
        float expected;
    };
    const Case cases[] = {{1, 11.0f}, {2, 21.0f}, {3, 31.0f}, {0, 11.0f}, {4, 31.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(EvaluateCurvePoint(model, &curve, c.frame, 1.0, 0), c.expected);
    }
}

TEST(CurveEvaluationTest, AbscissaGoesToTheFirstAxisEntryAndNoLevelIsSubtracted)
{
    CModel model;
    CModelObject* o = AddCompiled(model, "f(x[2], a[0]) { f = x[1] + 10*x[2]; }", "f");
    ASSERT_NE(o, nullptr);
    o->coordAssign.SetKind(0, AssignGroup);  // x[1] Group, x[2] Y axis
    o->valueAssign.AssignAxis(AssignXAxis, 0);
    o->groupValues = {4.0, 5.0};
    EXPECT_EQ(EvaluateCurvePoint(model, nullptr, 1, 2.0, 1), 25.0f);
    o->groupValues.clear();
    EXPECT_EQ(EvaluateCurvePoint(model, nullptr, 1, 2.0, 1), 20.0f);
}

TEST(SurfaceEvaluationTest, BasePlaneFollowsTheFirstTwoAxisEntries)
{
    CModel model;
    CModelObject* o = AddCompiled(model, kDigits3, "f");
    ASSERT_NE(o, nullptr);
    o->coordAssign.SetKind(2, AssignGroup);
    o->coordAssign.SetValue(2, 4.0f);  // no substitution: the stored value is used
    o->valueAssign.AssignAxis(AssignZAxis, 0);
    o->groupValues = {9.0};
    EXPECT_EQ(EvaluateSurfacePoint(model, nullptr, 1, 1.0, 2.0), 421.0f);

    // x[1] Y axis, x[2] X axis: u still goes to x[1] (the first axis entry's kind), v to x[2].
    o->coordAssign.AssignAxis(AssignYAxis, 0);
    o->coordAssign.AssignAxis(AssignXAxis, 1);
    EXPECT_EQ(EvaluateSurfacePoint(model, nullptr, 1, 1.0, 2.0), 421.0f);
}

TEST(SolidEvaluationTest, CoordinatesGoThroughTheAxisIndices)
{
    CModel model;
    CModelObject* o = AddCompiled(model, kDigits3, "f");
    ASSERT_NE(o, nullptr);
    // X, Y and Z to entries 2, 0 and 1: the function runs with x = (y, z, x).
    o->coordAssign.AssignAxis(AssignXAxis, 2);
    o->coordAssign.AssignAxis(AssignYAxis, 0);
    o->coordAssign.AssignAxis(AssignZAxis, 1);
    o->paramAssign.SetValue(0, 0.5f);
    o->transform.Set(1, 5.0f);  // has no effect on the value
    CModelPtr snapshot = model.Snapshot();
    ASSERT_TRUE(snapshot);
    CPreparedModel prepared;
    ASSERT_EQ(prepared.Prepare(*snapshot, 0, 0, 0, 0), 1);
    ASSERT_EQ(prepared.Count(), 1);
    EXPECT_EQ(prepared.Model(), snapshot.get());
    int ok = 0;
    EXPECT_EQ(EvaluateSolidPoint(prepared.Slot(0), 1.0f, 2.0f, 3.0f, &ok), 632.0f);
    EXPECT_EQ(ok, 1);
    // Moved to another owner, the slots still evaluate.
    CPreparedModel worker = std::move(prepared);
    EXPECT_EQ(EvaluateSolidPoint(worker.Slot(0), 4.0f, 5.0f, 6.0f), 965.0f);
    EXPECT_EQ(EvaluateSolidPoint(worker.Slot(1), 4.0f, 5.0f, 6.0f, &ok), kEvalFailureValue);
    EXPECT_EQ(ok, 0);  // no object 1: an empty slot
    worker.Finish();
    EXPECT_EQ(worker.Count(), 0);
    EXPECT_FALSE(worker.IsPrepared());
    EXPECT_EQ(EvaluateSolidPoint(worker.Slot(0), 4.0f, 5.0f, 6.0f), kEvalFailureValue);
    EXPECT_FALSE(snapshot->objects[0]->IsPrepared());  // the snapshot itself holds nothing
}

TEST(SolidEvaluationTest, EveryPointStartsFromThePreparedParameters)
{
    // The deformation rewrites a[] in place; the next point must not see the shifted values.
    CModel model;
    CModelObject* o =
        AddCompiled(model, "f(x[3], a[3]) { r = qvshift3d(a, 1, 1, 1); f = a[1] + x[1]; }", "f");
    ASSERT_NE(o, nullptr);
    o->paramAssign.SetValue(0, 5.0f);
    CPreparedModel prepared;
    ASSERT_EQ(prepared.Prepare(model, 0, 0, 0, 0), 1);
    for (int point = 0; point < 3; ++point) {
        SCOPED_TRACE(point);
        EXPECT_EQ(EvaluateSolidPoint(prepared.Slot(0), 0.0f, 0.0f, 0.0f), 4.0f);
    }
    CEvalWorkspace workspace;
    ASSERT_EQ(workspace.Init(prepared.Slot(0)), 1);
    EXPECT_EQ(EvaluateSolidPoint(workspace.Slot(), 0.0f, 0.0f, 0.0f), 4.0f);
    EXPECT_EQ(EvaluateSolidPoint(workspace.Slot(), 1.0f, 0.0f, 0.0f), 5.0f);
}

TEST(SolidEvaluationTest, PrepareRenderTakesTheFramesTimesOrTheDefaults)
{
    CModel model;
    CModelObject* a = AddCompiled(model, "p(x[3], a[1]) { p = a[1]; }", "p");
    CModelObject* b = AddCompiled(model, "b(x[3], a[0]) { b = x[1]; }", "b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    a->paramAssign.SetKind(0, AssignT3);
    model.defaultT3 = 2.0f;
    CPreparedModel prepared;
    ASSERT_EQ(prepared.Prepare(model, 0, 7.0f, 8.0f, 9.0f), 1);
    ASSERT_EQ(prepared.Count(), 2);
    EXPECT_EQ(EvaluateSolidPoint(prepared.Slot(0), 0, 0, 0), 2.0f);
    EXPECT_EQ(EvaluateSolidPoint(prepared.Slot(1), 3.0f, 0, 0), 3.0f);
    EXPECT_EQ(a->paramAssign.t3, 2.0f);  // the times in use are stored in the lists
    ASSERT_EQ(prepared.Prepare(model, 2, 7.0f, 8.0f, 9.0f), 1);
    EXPECT_EQ(EvaluateSolidPoint(prepared.Slot(0), 0, 0, 0), 9.0f);
    EXPECT_EQ(a->paramAssign.t3, 9.0f);
    prepared.Finish();
    EXPECT_EQ(prepared.Count(), 0);
    prepared.Finish();  // harmless twice
}

TEST(SolidEvaluationTest, AxisIndexOutsideTheCoordinatesIsNeverWritten)
{
    CModel model;
    CModelObject* o = AddCompiled(model, "f(x[2], a[1]) { f = x[1] + 10*x[2] + 100*a[1]; }", "f");
    ASSERT_NE(o, nullptr);
    o->paramAssign.SetValue(0, 1.0f);
    o->coordAssign.zAxisIndex = 2;  // would be a[1]
    CPreparedModel prepared;
    ASSERT_EQ(prepared.Prepare(model, 0, 0, 0, 0), 1);
    EXPECT_EQ(prepared.Slot(0).zAxisIndex, -1);
    EXPECT_EQ(EvaluateSolidPoint(prepared.Slot(0), 1.0f, 2.0f, 3.0f), 121.0f);
    EXPECT_EQ(EvaluatePlanePoint(model, nullptr, 1, 1.0f, 2.0f, 0), 121.0f);
}

TEST(SolidEvaluationTest, FailuresAreOutsideAndNeverNaNOrInfinite)
{
    CModel model;
    CModelObject* o = AddCompiled(model, "f(x[3], a[0]) { f = 1 / x[1]; }", "f");
    ASSERT_NE(o, nullptr);
    CPreparedModel solid;
    ASSERT_EQ(solid.Prepare(model, 0, 0, 0, 0), 1);
    const CEvalSlot& slot = solid.Slot(0);
    int ok = 1;
    EXPECT_EQ(EvaluateSolidPoint(slot, 0.0f, 0.0f, 0.0f, &ok), kEvalFailureValue);
    EXPECT_EQ(ok, 0);
    EXPECT_LT(kEvalFailureValue, 0.0f);
    EXPECT_EQ(EvaluateSolidPoint(slot, 0.5f, 0.0f, 0.0f, &ok), 2.0f);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(EvaluatePlanePoint(model, nullptr, 1, 0.0f, 1.0f, 0, &ok), kEvalFailureValue);
    EXPECT_EQ(ok, 0);
    const float huge = EvaluateSolidPoint(slot, 1e-38f, 0.0f, 0.0f);
    EXPECT_FALSE(std::isnan(huge));
    EXPECT_FALSE(std::isinf(huge));
    solid.Finish();

    // An unprepared slot fails without touching memory; so does a model without objects.
    EXPECT_EQ(EvaluateSolidPoint(CEvalSlot{}, 1.0f, 2.0f, 3.0f, &ok), kEvalFailureValue);
    EXPECT_EQ(ok, 0);
    CModel empty;
    EXPECT_EQ(EvaluateCurvePoint(empty, nullptr, 1, 0.0, 0), kEvalFailureValue);
    CPreparedModel prepared;
    EXPECT_EQ(prepared.Prepare(empty, 0, 0, 0, 0), 1);
    EXPECT_TRUE(prepared.IsPrepared());
    EXPECT_EQ(prepared.Count(), 0);
}

TEST(SolidEvaluationTest, PrepareRenderRefusesAnObjectWhoseFrameCannotHoldItsArrays)
{
    CModel model;
    ASSERT_NE(model.AddCompiledObject("good", "p", *MakeFunction("good", 3, 0)), nullptr);
    CompiledObjectPtr bad = MakeFunction("bad", 3, 2);
    bad->frameSize = 1;
    ASSERT_NE(model.AddCompiledObject("bad", "p", *bad), nullptr);
    CPreparedModel prepared;
    EXPECT_EQ(prepared.Prepare(model, 0, 0, 0, 0), 0);
    EXPECT_FALSE(prepared.IsPrepared());
    EXPECT_EQ(prepared.Count(), 0);
    EXPECT_EQ(prepared.Model(), nullptr);
    EXPECT_FALSE(model.objects[0]->IsPrepared());
    EXPECT_FALSE(model.objects[1]->IsPrepared());
}

TEST(SolidEvaluationTest, ThreadsWithTheirOwnWorkspacesAgreeWithOneThread)
{
    CModel model;
    CModelObject* o = AddCompiled(
        model, "ball(x[3], a[1]) { ball = a[1] - x[1]*x[1] - x[2]*x[2] - x[3]*x[3]; }", "ball");
    ASSERT_NE(o, nullptr);
    o->paramAssign.SetValue(0, 4.0f);
    CPreparedModel prepared;
    ASSERT_EQ(prepared.Prepare(model, 0, 0, 0, 0), 1);
    constexpr int kThreads = 4;
    constexpr int kPoints = 2000;
    auto point = [](int i) { return -2.0f + 4.0f * static_cast<float>(i) / kPoints; };
    std::vector<float> expected(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        expected[i] = EvaluateSolidPoint(prepared.Slot(0), point(i), 0.5f, -0.25f);
    }
    std::vector<std::vector<float>> got(kThreads, std::vector<float>(kPoints));
    std::vector<CEvalWorkspace> workspaces(kThreads);
    for (CEvalWorkspace& w : workspaces) {
        ASSERT_EQ(w.Init(prepared.Slot(0)), 1);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPoints; ++i) {
                got[t][i] = EvaluateSolidPoint(workspaces[t].Slot(), point(i), 0.5f, -0.25f);
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(got[t], expected) << "thread " << t;
    }
    CEvalWorkspace unprepared;
    EXPECT_EQ(unprepared.Init(CEvalSlot{}), 0);
    EXPECT_EQ(EvaluateSolidPoint(unprepared.Slot(), 0, 0, 0), kEvalFailureValue);
}

}  // namespace
}  // namespace quarvel
