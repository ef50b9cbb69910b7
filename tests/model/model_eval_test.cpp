#include "model/model_eval.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <utility>
#include <vector>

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

TEST(SolidEvaluationTest, PreparationTakesTheFramesTimesOrTheDefaults)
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

TEST(SolidEvaluationTest, PreparationRefusesAnObjectWhoseFrameCannotHoldItsArrays)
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

// A result that is not a number has no place in any picture: every evaluator reports it as a
// failed point, by points and by rows, with the failure value. An infinite result is clamped and
// counts as evaluated.
TEST(EvaluationFailures, NaNIsAFailedPointAndInfinityIsClamped)
{
    // x[1] = 0 gives 1e39 x[2] (infinite for x[2] = 1); any other x[1] gives inf - inf, NaN.
    const char kTwo[] =
        "f(x[2], a[0]) { big = x[1] * 1e38 * 10; f = big - big + x[2] * 1e38 * 10; }";
    const char kThree[] =
        "f(x[3], a[0]) { big = x[1] * 1e38 * 10; f = big - big + x[2] * 1e38 * 10; }";
    struct Case
    {
        float u, v;
        int ok;
        float value;
    };
    const Case cases[] = {
        {0.0f, 0.25f, 1, 0.25f * 1e38f * 10.0f},
        {0.0f, 1.0f, 1, FLT_MAX},
        {1.0f, 0.25f, 0, kEvalFailureValue},
        {-0.5f, 0.0f, 0, kEvalFailureValue},
    };
    CModel plot;
    CModelObject* o = AddCompiled(plot, kTwo, "f");
    ASSERT_NE(o, nullptr);
    o->valueAssign.SetKind(0, AssignConstant);  // a level of 0
    CModel solid;
    ASSERT_NE(AddCompiled(solid, kThree, "f"), nullptr);
    CPreparedModel prepared;
    ASSERT_EQ(prepared.Prepare(solid, 0, 0, 0, 0), 1);
    CEvalWorkspace workspace;
    ASSERT_EQ(workspace.Init(prepared.Slot(0)), 1);
    ASSERT_TRUE(workspace.HasRows());
    CPlotEvaluator plane;
    ASSERT_EQ(plane.Prepare(plot, kPlotPlane, nullptr, 1, 0), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.u) + ", " + std::to_string(c.v));
        int ok = -1;
        EXPECT_EQ(EvaluateSolidPoint(prepared.Slot(0), c.u, c.v, 0.0f, &ok), c.value);
        EXPECT_EQ(ok, c.ok);
        ok = -1;
        EXPECT_EQ(EvaluatePlanePoint(plot, nullptr, 1, c.u, c.v, 0, &ok), c.value);
        EXPECT_EQ(ok, c.ok);
        ok = -1;
        EXPECT_EQ(EvaluateSurfacePoint(plot, nullptr, 1, c.u, c.v, &ok), c.value);
        EXPECT_EQ(ok, c.ok);
        ok = -1;
        EXPECT_EQ(plane.Evaluate(c.u, c.v, &ok), c.value);
        EXPECT_EQ(ok, c.ok);
        // The curve writes only x[1]; x[2] keeps its prepared 0.
        ok = -1;
        EXPECT_EQ(EvaluateCurvePoint(plot, nullptr, 1, c.u, 0, &ok),
                  c.ok ? 0.0f : kEvalFailureValue);
        EXPECT_EQ(ok, c.ok);

        // Rows, long enough to go through the row evaluator.
        std::vector<float> x(40, c.u), values(40, 7.0f);
        std::vector<int> oks(40, -1);
        EvaluateSolidRow(workspace, x.data(), c.v, 0.0f, 40, values.data(), oks.data());
        EXPECT_EQ(values[39], c.value);
        EXPECT_EQ(oks[39], c.ok);
        std::fill(values.begin(), values.end(), 7.0f);
        plane.EvaluateRow(x.data(), c.v, 40, values.data(), oks.data());
        EXPECT_EQ(values[39], c.value);
        EXPECT_EQ(oks[39], c.ok);
    }
}

// A plot evaluator prepared once gives, point by point and by rows, the values of the one-point
// evaluators, also when a built-in rewrites x[] and a[] and for each group value.
TEST(PlotEvaluatorTest, PreparedOnceGivesTheOnePointValues)
{
    CModel model;
    CModelObject* o =
        AddCompiled(model,
                    "f(x[3], a[3]) { r = qvshift3d(a, x[1], 1, 1);\n"
                    " if x[1] > 0.5 then t = 1 / (x[2] - 0.25); else t = x[3] * a[1]; endif;\n"
                    " s = qvshift3d(x, 1, 2, 3); f = t + x[1] * x[2] + 10 * a[2]; }",
                    "f");
    ASSERT_NE(o, nullptr);
    o->coordAssign.SetKind(2, AssignGroup);
    o->paramAssign.SetValue(0, 0.75f);
    o->paramAssign.SetValue(1, 2.0f);
    o->valueAssign.SetKind(0, AssignConstant);
    o->valueAssign.SetValue(0, 0.5f);
    o->groupValues = {1.5, -2.0};
    const int n = 300;
    std::vector<float> u(n);
    for (int i = 0; i < n; ++i) {
        u[i] = -1.0f + 0.007f * static_cast<float>(i);
    }
    for (int group : {0, 1}) {
        for (PlotEvalKind kind : {kPlotPlane, kPlotCurve, kPlotSurface}) {
            SCOPED_TRACE("group " + std::to_string(group) + ", kind " + std::to_string(kind));
            CPlotEvaluator evaluator;
            ASSERT_EQ(evaluator.Prepare(model, kind, nullptr, 1, group), 1);
            std::vector<float> rows(n);
            std::vector<int> rowOk(n);
            for (float v : {0.25f, 0.3f}) {
                evaluator.EvaluateRow(u.data(), v, n, rows.data(), rowOk.data());
                int failed = 0;
                for (int i = 0; i < n; ++i) {
                    int ok = -1;
                    const float expected =
                        kind == kPlotPlane
                            ? EvaluatePlanePoint(model, nullptr, 1, u[i], v, group, &ok)
                        : kind == kPlotCurve
                            ? EvaluateCurvePoint(model, nullptr, 1, u[i], group, &ok)
                            : EvaluateSurfacePoint(model, nullptr, 1, u[i], v, &ok);
                    failed += ok == 0;
                    int pointOk = -1;
                    const float point = evaluator.Evaluate(u[i], v, &pointOk);
                    ASSERT_EQ(std::memcmp(&point, &expected, sizeof point), 0) << "point " << i;
                    ASSERT_EQ(pointOk, ok) << "point " << i;
                    ASSERT_EQ(std::memcmp(&rows[i], &expected, sizeof point), 0) << "row " << i;
                    ASSERT_EQ(rowOk[i], ok) << "row " << i;
                }
                if (kind != kPlotCurve && v == 0.25f) {
                    EXPECT_GT(failed, 0);  // 1 / 0 past x[1] = 0.5
                }
            }
        }
    }
    // The last plane or curve evaluation left its group value in the Group entry.
    EXPECT_EQ(o->coordAssign.entries[2].value, -2.0f);
}

// Preparations made with different Eps and Alpha keep them, on two threads at once and while the
// user's settings change: each slot and each plot evaluator evaluates with its own.
TEST(PreparedModelTest, EveryPreparationKeepsItsOwnEpsAndAlpha)
{
    // x[1] counts as zero below Eps; 1 & 1 is 2 - sqrt(2) with Alpha 0 and 1 with Alpha 1.
    const char kSource[] =
        "f(x[3], a[0]) { if x[1] then r = 1 & 1; else r = 10; endif; f = r + x[2]; }";
    CModel model;
    ASSERT_NE(AddCompiled(model, kSource, "f"), nullptr);
    model.objects[0]->coordAssign.zAxisIndex = -1;  // a plot plane of x[1] and x[2]
    const EvalSettings settings[2] = {{1e-6f, 0.0f}, {0.01f, 1.0f}};
    const float expected[2] = {2.0f - std::sqrt(2.0f), 10.0f};
    CModelPtr snapshots[2] = {model.Snapshot(), model.Snapshot()};
    CPreparedModel prepared[2];
    CPlotEvaluator plots[2];
    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(snapshots[k]);
        ASSERT_EQ(prepared[k].Prepare(*snapshots[k], 0, 0, 0, 0, settings[k]), 1);
        ASSERT_EQ(plots[k].Prepare(model, kPlotSurface, nullptr, 1, 0, settings[k]), 1);
        EXPECT_NEAR(EvaluateSolidPoint(prepared[k].Slot(0), 0.005f, 0.0f, 0.0f), expected[k],
                    1e-6f);
        EXPECT_NEAR(plots[k].Evaluate(0.005f, 0.0f), expected[k], 1e-6f);
    }
    const float oldEps = GetEps();
    const float oldAlpha = GetAlpha();
    std::atomic<bool> done{false};
    std::thread user([&] {
        while (!done.load()) {
            SetEps(0.5f);
            SetAlpha(-0.5f);  // would make every set operator fail
        }
    });
    int mismatches[2] = {0, 0};
    auto work = [&](int k) {
        CEvalWorkspace workspace;
        if (!workspace.Init(prepared[k].Slot(0))) {
            ++mismatches[k];
            return;
        }
        std::vector<float> x(64, 0.005f), values(64);
        for (int round = 0; round < 200; ++round) {
            EvaluateSolidRow(workspace, x.data(), 0.0f, 0.0f, 64, values.data());
            for (float v : values) {
                mismatches[k] += std::fabs(v - expected[k]) > 1e-6f;
            }
            mismatches[k] += std::fabs(plots[k].Evaluate(0.005f, 0.0f) - expected[k]) > 1e-6f;
        }
    };
    std::thread t1(work, 0);
    std::thread t2(work, 1);
    t1.join();
    t2.join();
    done = true;
    user.join();
    EXPECT_EQ(mismatches[0], 0);
    EXPECT_EQ(mismatches[1], 0);
    SetEps(oldEps);
    SetAlpha(oldAlpha);
}

}  // namespace
}  // namespace quarvel
