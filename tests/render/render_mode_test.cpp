/*
 * Checks which render mode a model gets from the way its first object's coordinates and value are
 * assigned. Each table row builds a one-object model, edits the assignments and compares the mode.
 * X, Y and Z all present among the coordinates give a solid, whatever the value is assigned to.
 * Otherwise a value on an axis gives an explicit plot for a single axis coordinate and a function
 * graph for more, and a value that is constant or on a time gives an implicit plot.
 */
#include "render/render_mode.h"

#include <functional>
#include <gtest/gtest.h>

#include "model/model.h"
#include "tests/model/model_fixture.h"

namespace quarvel {
namespace {

using test::MakeFunction;

// An object of a function with xDim coordinates (default axes), edited by change.
struct ObjectCase
{
    int xDim;
    std::function<void(CModelObject&)> change;
};

// Returns void because ASSERT_NE needs it: on failure it leaves this helper and not the calling
// test.
void Add(CModel& model, const std::string& name, const ObjectCase& c)
{
    CModelObject* o = model.AddCompiledObject(name, "t.qv", *MakeFunction(name, c.xDim, 0));
    ASSERT_NE(o, nullptr);
    if (c.change) {
        c.change(*o);
    }
}

TEST(RenderModeTest, ClassificationTable)
{
    // The inner lambda copies kind, because it runs after valueOn has returned.
    auto valueOn = [](int kind) {
        return [kind](CModelObject& o) { o.valueAssign.SetKind(0, kind); };
    };
    struct Row
    {
        const char* name;
        ObjectCase first;
        int mode;
    };
    const std::vector<Row> rows = {
        {"solid", {3, nullptr}, RenderModePolygonized},
        {"solid with its value on an axis", {3, valueOn(AssignZAxis)}, RenderModePolygonized},
        {"one axis, value on Y", {1, valueOn(AssignYAxis)}, RenderModeExplicitPlot},
        {"one axis, constant value", {1, nullptr}, RenderModeImplicitPlot},
        {"two axes, value on Z", {2, valueOn(AssignZAxis)}, RenderModeFunctionGraph},
        {"two axes, constant value", {2, nullptr}, RenderModeImplicitPlot},
        {"two axes, value on T1", {2, valueOn(AssignT1)}, RenderModeImplicitPlot},
        {"z on T1 time",
         {3, [](CModelObject& o) { o.coordAssign.SetKind(2, AssignT1); }},
         RenderModeImplicitPlot},
        // Y moved to entry 2: the kinds at the indices are X, Y, Y, so not a 3D model; three
        // entries have axis kinds, so not a single axis either.
        {"Y assigned twice, value on X",
         {3,
          [](CModelObject& o) {
              o.coordAssign.AssignAxis(AssignYAxis, 2);
              o.valueAssign.SetKind(0, AssignXAxis);
          }},
         RenderModeFunctionGraph},
        {"one axis among constants, value on Z",
         {4,
          [](CModelObject& o) {
              // Entries 1 and 2 give up their axes, and neither a constant nor a group counts as
              // one. One axis is left, so the value on Z makes a curve and not a graph.
              o.coordAssign.SetKind(1, AssignConstant);
              o.coordAssign.SetKind(2, AssignGroup);
              o.valueAssign.SetKind(0, AssignZAxis);
          }},
         RenderModeExplicitPlot},
        {"swapped axes stay solid",
         {3,
          [](CModelObject& o) {
              // After both calls X belongs to entry 2 and Z to entry 0. The three axes are still
              // there, and their order does not matter.
              o.coordAssign.AssignAxis(AssignXAxis, 2);
              o.coordAssign.AssignAxis(AssignZAxis, 0);
          }},
         RenderModePolygonized},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CModel model;
        Add(model, "first", row.first);
        EXPECT_EQ(RenderModeOf(model), row.mode);
    }
}

TEST(RenderModeTest, OnlyTheFirstObjectDecides)
{
    // The same two objects are added in both orders; the mode follows whichever comes first.
    CModel solidFirst;
    Add(solidFirst, "solid", {3, nullptr});
    Add(solidFirst, "curve", {1, [](CModelObject& o) { o.valueAssign.SetKind(0, AssignYAxis); }});
    EXPECT_EQ(RenderModeOf(solidFirst), RenderModePolygonized);

    CModel curveFirst;
    Add(curveFirst, "curve", {1, [](CModelObject& o) { o.valueAssign.SetKind(0, AssignYAxis); }});
    Add(curveFirst, "solid", {3, nullptr});
    EXPECT_EQ(RenderModeOf(curveFirst), RenderModeExplicitPlot);

    CModel empty;  // not solid: callers check for an object first
    EXPECT_EQ(RenderModeOf(empty), RenderModeImplicitPlot);
}

}  // namespace
}  // namespace quarvel
