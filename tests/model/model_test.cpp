/*
 * Checks the model's data operations through its public calls: defaults, axis assignment lists,
 * object lookup and removal, copying, and binding objects to functions in source files. The plain
 * tests use functions without code from MakeFunction, so they need neither a compiler run nor a
 * disk. The ModelSourcesTest cases write source text into a temporary directory and load it
 * through a SourceCache, and a rebind there runs after the file has been rewritten with a new
 * time. Copies are made in three ways, by Clone, Snapshot and RebindObject, and the tests pin down
 * what each carries over and what it returns to defaults.
 */
#include "model/model.h"

#include <gtest/gtest.h>

#include "sources/source_cache.h"
#include "tests/model/model_fixture.h"
#include "tests/sources/temp_dir.h"

namespace quarvel {
namespace {

using test::MakeFunction;

TEST(ModelDefaultsTest, NewModelAndNewObjectStartFromTheirDefaults)
{
    CModel model;
    EXPECT_EQ(model.Count(), 0);
    EXPECT_EQ(model.defaultSpace.xmin, -10.0f);
    EXPECT_EQ(model.defaultSpace.zmax, 10.0f);
    EXPECT_EQ(model.cameraPosition[2], 10.0f);
    EXPECT_EQ(model.skyVector[1], 1.0f);
    EXPECT_EQ(model.raytraceImageSize.width, 320);
    EXPECT_EQ(model.polygonizeImageSize.height, 240);
    EXPECT_EQ(model.polygonizeBackground.blue, 255);
    EXPECT_EQ(model.surfaceKind, 2);
    EXPECT_EQ(model.flatShading, 1);
    EXPECT_EQ(model.ditheringOn, 0);
    EXPECT_EQ(model.autoAddModel, 1);
    EXPECT_EQ(model.autoEstimate2D, 1);
    EXPECT_EQ(model.currentObject, nullptr);

    // The function returned by MakeFunction dies at the end of this statement, so the object needs
    // a function of its own for the later reads through o to be valid.
    CModelObject* o = model.AddCompiledObject("ball", "/m/ball.qv", *MakeFunction("ball", 3, 2));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->sourcePath, "/m/ball.qv");
    EXPECT_NE(o->function.get(), nullptr);
    EXPECT_EQ(o->useOwnSpace, 0);
    EXPECT_EQ(o->ownSpace.xmin, model.defaultSpace.xmin);  // the default model space
    EXPECT_EQ(o->ownSpace.ymax, model.defaultSpace.ymax);
    // One entry for each a[] parameter: MakeFunction was given aDim 2. Entries count from 0, so
    // entry 1 is the last, and a constant of 0 prints with three decimals as 0.000.
    EXPECT_EQ(o->paramAssign.Count(), 2);
    EXPECT_EQ(o->paramAssign.EntryText(1), "0.000");
    // The function's result has a list of its own with a single entry, whatever the dimensions of
    // x[] and a[] are.
    ASSERT_EQ(o->valueAssign.Count(), 1);
    EXPECT_EQ(o->valueAssign.entries[0].kind, AssignConstant);
    EXPECT_EQ(o->verticalAxis.name, "Y");
    EXPECT_EQ(o->horizontalAxis.name, "X");
    EXPECT_EQ(o->horizontalAxis.longStep, 2.0f);
    EXPECT_EQ(o->horizontalAxis.format, "%3.1f");
    EXPECT_EQ(o->showGrid, 0);
    EXPECT_EQ(o->transform.Get(7), 1.0f);
    EXPECT_EQ(o->maxGradient, 10.0f);
    EXPECT_EQ(o->accuracy, 0.001f);
    EXPECT_EQ(o->polygonizeColor.green, 255);
    EXPECT_EQ(o->gridLines[2], 25);
    EXPECT_FALSE(o->IsPrepared());
    EXPECT_EQ(model.currentObject, nullptr);  // adding does not make an object current
}

TEST(AssignListTest, DefaultAxesFollowTheNumberOfCoordinates)
{
    // x, y and z are the expected axis indices, where -1 means that no coordinate carries that
    // axis. The indices count from 0, so three coordinates give 0, 1, 2.
    struct Case
    {
        int xDim;
        std::vector<int> kinds;
        int x, y, z;
    };
    // Axes are handed out in order to the first three coordinates, and further ones start as
    // constants of 0. With five coordinates the last two are constants and the indices stay at 0,
    // 1, 2.
    const Case cases[] = {
        {0, {}, -1, -1, -1},
        {1, {AssignXAxis}, 0, -1, -1},
        {2, {AssignXAxis, AssignYAxis}, 0, 1, -1},
        {3, {AssignXAxis, AssignYAxis, AssignZAxis}, 0, 1, 2},
        {5, {AssignXAxis, AssignYAxis, AssignZAxis, AssignConstant, AssignConstant}, 0, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xDim);
        CModelObjectPtr o = CModelObject::Create("p", "f", *MakeFunction("f", c.xDim, 0));
        ASSERT_TRUE(o);
        const CAssignList& list = o->coordAssign;
        ASSERT_EQ(list.Count(), c.xDim);
        for (int i = 0; i < c.xDim; ++i) {
            EXPECT_EQ(list.entries[i].kind, c.kinds[i]);
            EXPECT_EQ(list.entries[i].value, 0.0f);
        }
        EXPECT_EQ(list.xAxisIndex, c.x);
        EXPECT_EQ(list.yAxisIndex, c.y);
        EXPECT_EQ(list.zAxisIndex, c.z);
    }
}

TEST(AssignListTest, AxisIndicesAndKindsCanDisagree)
{
    CModel model;
    CModelObject* o = model.AddCompiledObject("f", "p", *MakeFunction("f", 3, 0));
    ASSERT_NE(o, nullptr);
    // The default axes X, Y, Z on three coordinates, with a constant as the value, are what makes
    // a model solid.
    EXPECT_EQ(model.IsSolidModel(), 1);

    // "Y axis" moves to entry 2; entry 1 keeps its kind, entry 2's old Z stays in zAxisIndex.
    EXPECT_EQ(o->coordAssign.AssignAxis(AssignYAxis, 2), 1);
    // AssignAxis sets the kind of the new entry and moves yAxisIndex from 1 to 2, but does not
    // touch the entry that held the axis before. The kinds are now X, Y, Y, while the indices are
    // 0, 2, 2.
    EXPECT_EQ(o->coordAssign.entries[1].kind, AssignYAxis);
    EXPECT_EQ(o->coordAssign.entries[2].kind, AssignYAxis);
    EXPECT_EQ(o->coordAssign.yAxisIndex, 2);
    EXPECT_EQ(o->coordAssign.zAxisIndex, 2);
    // All three indices still name an entry, so the answer cannot rest on them alone. It turns to
    // 0 because no entry has the Z kind any more.
    EXPECT_EQ(model.IsSolidModel(), 0);  // kinds at 0, 2, 2: X, Y, Y

    // A non-axis kind leaves the index that names the entry.
    EXPECT_EQ(o->coordAssign.SetKind(0, AssignT1), 1);
    EXPECT_EQ(o->coordAssign.xAxisIndex, 0);

    // Indices that name no entry change nothing.
    EXPECT_EQ(o->coordAssign.AssignAxis(AssignXAxis, 3), 0);
    // Entry 1 exists here. It is the kind that is refused, since AssignAxis takes only the three
    // axis kinds and a constant has no index to move.
    EXPECT_EQ(o->coordAssign.AssignAxis(AssignConstant, 1), 0);
    EXPECT_EQ(o->coordAssign.SetKind(-1, AssignT1), 0);
    EXPECT_EQ(o->coordAssign.SetValue(3, 1.0f), 0);
    EXPECT_EQ(o->coordAssign.xAxisIndex, 0);
    EXPECT_EQ(o->coordAssign.entries[1].kind, AssignYAxis);
}

TEST(AssignListTest, ClassificationOfTheFirstObject)
{
    // The last three fields are the expected answers of IsSolidModel, HasSingleAxisCoordinate and
    // ValueOnAxis. The single-axis answer looks at the coordinates only: the curve y=f(x) has an
    // axis on its value too and still gives 1.
    struct Case
    {
        const char* name;
        std::vector<int> coordKinds;  // applied in order through AssignAxis / SetKind
        int valueKind;
        int solid, singleAxis, valueOnAxis;
    };
    // Solid depends on which axes are present and not on their order, so 3, 1, 2 gives the same
    // answers as 1, 2, 3. In the time case a second coordinate that is no axis does not spoil the
    // single-axis answer.
    const Case cases[] = {
        {"solid", {1, 2, 3}, AssignConstant, 1, 0, 0},
        {"solid with axes permuted", {3, 1, 2}, AssignConstant, 1, 0, 0},
        {"explicit curve y=f(x)", {1}, AssignYAxis, 0, 1, 1},
        {"implicit curve f(x,y)=0", {1, 2}, AssignConstant, 0, 0, 0},
        {"surface z=f(x,y)", {1, 2}, AssignZAxis, 0, 0, 1},
        {"one axis and a time", {2, AssignT1}, AssignXAxis, 0, 1, 1},
        {"no axis", {AssignConstant, AssignGroup}, AssignGroup, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CModel model;
        const int n = static_cast<int>(c.coordKinds.size());
        CModelObject* o = model.AddCompiledObject("f", "p", *MakeFunction("f", n, 0));
        ASSERT_NE(o, nullptr);
        // Creation has already given the list its default axes, so it is started over before the
        // kinds of the case go in.
        o->coordAssign.Init(n);
        for (int i = 0; i < n; ++i) {
            const int k = c.coordKinds[i];
            // The split relies on the axis kinds being 1 to 3 and the other kinds lying above
            // them. Axis kinds must go through AssignAxis so that the matching index is set along
            // with the kind.
            if (k <= 3) {
                o->coordAssign.AssignAxis(k, i);
            } else {
                o->coordAssign.SetKind(i, k);
            }
        }
        o->valueAssign.SetKind(0, c.valueKind);
        EXPECT_EQ(model.IsSolidModel(), c.solid);
        EXPECT_EQ(model.HasSingleAxisCoordinate(), c.singleAxis);
        EXPECT_EQ(model.ValueOnAxis(), c.valueOnAxis);
    }
    // The classification looks at the first object, and a model without objects must answer 0
    // instead of reading one.
    CModel empty;
    EXPECT_EQ(empty.IsSolidModel(), 0);
}

TEST(AssignListTest, CopyIntoFillsAnEmptyListOrKeepsTheDestinationLength)
{
    CAssignList source;
    ASSERT_EQ(source.Init(3), 1);
    source.DefaultAxes();
    // The entries are now of kinds X, Y, X and xAxisIndex is 2. Entry 0 keeps its X kind although
    // the index has left it, which lets the checks below tell copied kinds from copied indices.
    source.AssignAxis(AssignXAxis, 2);
    source.SetValue(1, 4.5f);
    source.t1 = 7.0f;

    CAssignList empty;
    ASSERT_EQ(source.CopyInto(empty), 1);
    EXPECT_EQ(empty.Count(), 3);
    EXPECT_EQ(empty.entries[1].value, 4.5f);
    EXPECT_EQ(empty.xAxisIndex, 2);
    EXPECT_EQ(empty.t1, 0.0f);  // time values are not copied

    // Only the first two of the three source entries fit, and the destination does not grow. The
    // index is copied without regard to the length, so a caller that shortens a list has to deal
    // with an index past its end.
    CAssignList shorter;
    shorter.Init(2);
    source.CopyInto(shorter);
    EXPECT_EQ(shorter.Count(), 2);
    EXPECT_EQ(shorter.entries[0].kind, AssignXAxis);
    EXPECT_EQ(shorter.entries[1].value, 4.5f);
    EXPECT_EQ(shorter.xAxisIndex, 2);  // taken as it is, even beyond the list

    // The first three entries are overwritten and the fourth, which has no counterpart in the
    // source, keeps its 9.0.
    CAssignList longer;
    longer.Init(4);
    longer.SetValue(3, 9.0f);
    source.CopyInto(longer);
    EXPECT_EQ(longer.Count(), 4);
    EXPECT_EQ(longer.entries[2].kind, AssignXAxis);
    EXPECT_EQ(longer.entries[3].value, 9.0f);
}

TEST(AssignListTest, EntryTextAndValueByKind)
{
    CAssignList list;
    list.Init(1);
    list.t1 = 1.5f;
    list.t2 = 2.5f;
    list.t3 = 3.5f;
    // The stored value stays 2.25 throughout the table. The time kinds ignore it and read t1, t2
    // or t3, while the axis, constant and group kinds return it.
    list.SetValue(0, 2.25f);
    struct Case
    {
        int kind;
        const char* text;
        float value;
    };
    const Case cases[] = {
        {AssignXAxis, "X axis", 2.25f},
        {AssignYAxis, "Y axis", 2.25f},
        {AssignZAxis, "Z axis", 2.25f},
        {AssignConstant, "2.250", 2.25f},
        {AssignGroup, "Group", 2.25f},
        {AssignT1, "T1 time", 1.5f},
        {AssignT2, "T2 time", 2.5f},
        {AssignT3, "T3 time", 3.5f},
        {0, "", 0.0f},
        {9, "", 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Writing the field directly makes sure that 0 and 9, which are no valid kinds, reach the
        // two readers. They must then give 0 and not the stored 2.25.
        list.entries[0].kind = c.kind;
        EXPECT_EQ(list.EntryText(0), c.text);
        EXPECT_EQ(list.EntryValue(0), c.value);
    }
    // The list has one entry, so 1 is the first index past the end and -1 lies before the start.
    // Both readers check the index instead of reading outside the list.
    EXPECT_EQ(list.EntryText(1), "");
    EXPECT_EQ(list.EntryValue(-1), 0.0f);
}

TEST(ModelObjectsTest, FindRemoveAndRemoveAll)
{
    CModel model;
    CModelObject* ball = model.AddCompiledObject("ball", "p", *MakeFunction("ball", 3, 0));
    CModelObject* cube = model.AddCompiledObject("cube", "p", *MakeFunction("cube", 3, 0));
    ASSERT_NE(ball, nullptr);
    ASSERT_NE(cube, nullptr);
    // Object names are unique within a model. Neither the different path nor the different
    // function helps: the name alone decides, and the refused call leaves the count at 2.
    EXPECT_EQ(model.AddCompiledObject("ball", "q", *MakeFunction("other", 1, 0)), nullptr);
    EXPECT_EQ(model.Count(), 2);
    EXPECT_EQ(model.FindObject("ball"), ball);
    EXPECT_EQ(model.FindObject("BALL"), nullptr);

    model.currentObject = cube;
    model.RemoveObject(ball);  // not the current one
    EXPECT_EQ(model.currentObject, cube);
    EXPECT_EQ(model.Count(), 1);
    EXPECT_EQ(model.FindObject("ball"), nullptr);
    // currentObject points at an object held in the model's list, so removing that object has to
    // reset the pointer, or it would outlive what it points to.
    model.RemoveObject(cube);
    EXPECT_EQ(model.currentObject, nullptr);
    EXPECT_EQ(model.Count(), 0);

    model.AddCompiledObject("a", "p", *MakeFunction("a", 1, 0));
    // Making b current gives RemoveAllObjects a pointer to reset. Without this the last check
    // would pass with no work done.
    model.currentObject = model.AddCompiledObject("b", "p", *MakeFunction("b", 1, 0));
    model.RemoveAllObjects();
    EXPECT_EQ(model.Count(), 0);
    EXPECT_EQ(model.currentObject, nullptr);
}

TEST(ModelObjectsTest, CloneIsDeepAndUnprepared)
{
    CModelObjectPtr o = CModelObject::Create("p", "f", *MakeFunction("f", 2, 1));
    ASSERT_TRUE(o);
    o->groupValues = {1.0, 2.0, 3.0};
    // This replaces the default Y kind of the second coordinate. Entry 0 keeps its X axis, which
    // the clone must show both as a kind and as xAxisIndex 0.
    o->coordAssign.SetKind(1, AssignGroup);
    o->paramAssign.SetValue(0, 5.0f);
    o->transform.Set(1, 4.0f);
    o->raytraceColor.Set(1, 2, 3);
    o->gridLines[0] = 7;
    o->useOwnSpace = 1;
    o->ownSpace.SetSymmetric(3.0f);
    o->maxGradient = 2.0f;
    // The source is prepared before it is cloned, since only then does an unprepared clone show
    // that this state is left behind.
    ASSERT_EQ(o->PrepareEvaluation(0, 0, 0), 1);

    CModelObjectPtr c = o->Clone();
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->IsPrepared());
    // The clone must own a separate function object. Equal dimensions with a different address
    // show a copy and not a shared pointer.
    EXPECT_NE(c->function.get(), o->function.get());
    EXPECT_EQ(c->function->xDim, 2);
    EXPECT_EQ(c->groupValues, o->groupValues);
    EXPECT_EQ(c->coordAssign.entries[1].kind, AssignGroup);
    EXPECT_EQ(c->coordAssign.xAxisIndex, 0);
    EXPECT_EQ(c->paramAssign.entries[0].value, 5.0f);
    EXPECT_EQ(c->transform.Get(1), 4.0f);
    EXPECT_EQ(c->raytraceColor.blue, 3);
    EXPECT_EQ(c->gridLines[0], 7);
    EXPECT_EQ(c->useOwnSpace, 1);
    EXPECT_EQ(c->ownSpace.xmin, -3.0f);
    EXPECT_EQ(c->maxGradient, 2.0f);
    // The source is changed after cloning. Storage shared between the two would show up here as a
    // group list that is empty or a value of 8 in the clone.
    o->groupValues.clear();
    o->coordAssign.SetValue(0, 8.0f);
    EXPECT_EQ(c->groupValues.size(), 3u);
    EXPECT_EQ(c->coordAssign.entries[0].value, 0.0f);
}

TEST(ModelObjectsTest, ReplaceObjectsInstallsClonesAndTheSelectedOne)
{
    CModel model;
    model.AddCompiledObject("old", "p", *MakeFunction("old", 3, 0));
    std::vector<CModelObjectPtr> edited;
    edited.push_back(CModelObject::Create("p", "a", *MakeFunction("a", 3, 0)));
    edited.push_back(CModelObject::Create("p", "b", *MakeFunction("b", 2, 0)));
    edited[1]->gridLines[2] = 40;
    // The selection is given as a pointer into the edited list. The model has to translate it to
    // the clone at the same position, because the edited objects stay with the caller and may go
    // away before the model does.
    ASSERT_EQ(model.ReplaceObjects(edited, edited[1].get()), 1);
    ASSERT_EQ(model.Count(), 2);
    EXPECT_EQ(model.FindObject("old"), nullptr);
    EXPECT_EQ(model.objects[0]->name, "a");
    EXPECT_EQ(model.currentObject, model.objects[1].get());
    EXPECT_NE(model.currentObject, edited[1].get());
    EXPECT_EQ(model.currentObject->gridLines[2], 40);
    // Object a has the default 25 lines in z and b has 40, so the sum over both is 65.
    EXPECT_EQ(model.TotalZGridLines(), 65);

    // The edited list can be installed a second time because the first call cloned from it and did
    // not take its objects. With no selection, the current object that was set before must be
    // cleared.
    ASSERT_EQ(model.ReplaceObjects(edited, nullptr), 1);
    EXPECT_EQ(model.currentObject, nullptr);
}

TEST(ModelObjectsTest, SnapshotIsADeepCopyOfObjectsAndRenderSettings)
{
    CModel model;
    CModelObject* o = model.AddCompiledObject("f", "p", *MakeFunction("f", 3, 0));
    ASSERT_NE(o, nullptr);
    // A current object is set so that its absence in the snapshot means something. A copied
    // pointer would lead from the snapshot back into the live model.
    model.currentObject = o;
    model.defaultT2 = 0.5f;
    model.surfaceKind = 1;
    model.antialiasingOn = 1;
    model.autoAddModel = 0;
    model.autoEstimate2D = 0;
    CModelPtr snapshot = model.Snapshot();
    ASSERT_TRUE(snapshot);

    model.cameraPosition[0] = -4.0f;  // the user moves the camera after the snapshot
    o->polygonizeColor.Set(255, 0, 0);
    EXPECT_EQ(snapshot->cameraPosition[0], 10.0f);
    ASSERT_EQ(snapshot->Count(), 1);
    EXPECT_NE(snapshot->objects[0].get(), o);
    // Red was 0 by default and became 255 in the live object only after the snapshot, so 0 here
    // shows that the objects were copied too.
    EXPECT_EQ(snapshot->objects[0]->polygonizeColor.red, 0);
    EXPECT_EQ(snapshot->defaultT2, 0.5f);
    EXPECT_EQ(snapshot->surfaceKind, 1);
    EXPECT_EQ(snapshot->antialiasingOn, 1);
    EXPECT_EQ(snapshot->autoAddModel, 1);  // options are not copied
    EXPECT_EQ(snapshot->autoEstimate2D, 1);
    EXPECT_EQ(snapshot->currentObject, nullptr);
    EXPECT_FALSE(snapshot->objects[0]->IsPrepared());  // nothing prepared is copied
}

TEST(ModelObjectsTest, TimeAndGroupUseIsFoundInEveryList)
{
    CModel model;
    // Starting from -1 shows that the outputs are written even for a model without objects: left
    // alone, they would add up to -3 and not 0.
    int t1 = -1, t2 = -1, t3 = -1;
    model.UsedTimeVariables(t1, t2, t3);
    EXPECT_EQ(t1 + t2 + t3, 0);
    EXPECT_EQ(model.UsesGroup(), 0);

    CModelObject* a = model.AddCompiledObject("a", "p", *MakeFunction("a", 3, 2));
    CModelObject* b = model.AddCompiledObject("b", "p", *MakeFunction("b", 1, 0));
    // The uses are spread over two objects and different lists: T3 in the parameters of a, T1 in
    // the value of b, and below a group in the coordinates of b. A search that stopped at the
    // first object or skipped a list would miss one.
    a->paramAssign.SetKind(1, AssignT3);
    b->valueAssign.SetKind(0, AssignT1);
    model.UsedTimeVariables(t1, t2, t3);
    EXPECT_EQ(t1, 1);
    EXPECT_EQ(t2, 0);
    EXPECT_EQ(t3, 1);
    EXPECT_EQ(model.UsesGroup(), 0);
    b->coordAssign.SetKind(0, AssignGroup);
    EXPECT_EQ(model.UsesGroup(), 1);
}

TEST(ModelTypesTest, ColourBoxAndTransform)
{
    CRgbColor colour{1, 2, 3};
    // Each row has one component outside 0 to 255, at a different place. Set must check all three
    // before it stores any: with 0, 0, -5, storing as it went would leave red and green at 0
    // although the call reports failure.
    const int rejected[][3] = {{256, 0, 0}, {-1, 0, 0}, {0, 256, 0}, {0, 0, -5}};
    for (const auto& r : rejected) {
        EXPECT_EQ(colour.Set(r[0], r[1], r[2]), 0);
        EXPECT_EQ(colour.red, 1);
        EXPECT_EQ(colour.green, 2);
        EXPECT_EQ(colour.blue, 3);
    }
    EXPECT_EQ(colour.Set(255, 0, 255), 1);
    EXPECT_EQ(colour.red, 255);

    CSpaceBox box;
    box.SetSymmetric(2.5f);
    EXPECT_EQ(box.xmin, -2.5f);
    EXPECT_EQ(box.ymin, -2.5f);
    EXPECT_EQ(box.zmax, 2.5f);

    CTransform t;
    // Positions count from 1 to 9 through three groups of three, and the last group starts at 1
    // where the others start at 0. Position 5 is the second of the middle group, hence rotate[1]
    // below.
    for (int position = 1; position <= 9; ++position) {
        EXPECT_EQ(t.Get(position), position >= 7 ? 1.0f : 0.0f);
    }
    EXPECT_EQ(t.Set(5, 45.0f), 1);
    EXPECT_EQ(t.rotate[1], 45.0f);
    EXPECT_EQ(t.Text(5), "45.000");
    EXPECT_EQ(t.Text(9), "1.000");
    // 10 and 0 are the nearest positions outside the range on either side. Set reports 0 for both.
    EXPECT_EQ(t.Set(10, 1.0f), 0);
    EXPECT_EQ(t.Set(0, 1.0f), 0);
    EXPECT_EQ(t.Text(0), "");
}

// Model operations that load sources through the cache.
class ModelSourcesTest : public ::testing::Test
{
protected:
    // Writes text under name and gives the file a time that depends on second. Rewrites of one
    // file can follow each other faster than the clock of the file system ticks, so callers pass a
    // higher second for each new text to make the times differ.
    std::string Write(const std::string& name, const std::string& text, int second)
    {
        const std::string path = dir.Write(name, text);
        EXPECT_TRUE(test::SetFileTime(path, (1700000000LL + second) * 1000000000LL));
        return path;
    }

    // Members are destroyed in reverse order, so the model and the cache are gone before the
    // directory whose files they were loaded from.
    test::TempDir dir;
    SourceCache cache;
    CModel model;
};

TEST_F(ModelSourcesTest, AddObjectLooksTheFunctionUpInTheCompiledSource)
{
    ASSERT_TRUE(dir.ok());
    const std::string path =
        Write("two.qv", "ball(x[3], a[0]) { ball = 1; }\ncube(x[3], a[1]) { cube = 2; }\n", 0);
    CModelObject* cube = model.AddObject(cache, "", "cube", path);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->name, "cube");
    EXPECT_EQ(cube->sourcePath, path);
    EXPECT_EQ(cube->paramAssign.Count(), 1);
    EXPECT_EQ(model.currentObject, nullptr);
    EXPECT_EQ(model.AddObject(cache, "", "cube", path), nullptr);  // the name is taken
    // One function can serve several objects as long as the object names differ. Here the object
    // is called "cube 2" while its function is still cube.
    CModelObject* second = model.AddObject(cache, "cube 2", "cube", path);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->function->name, "cube");

    // The missing semicolon after the 1 keeps this source from compiling, although it does name a
    // function f.
    const std::string broken = Write("broken.qv", "f(x[1], a[0]) { f = 1 }\n", 0);
    // Four ways to fail: no such file, a source that does not compile, a function the source
    // lacks, and a name that differs only in case. None of them may leave a half-made object
    // behind, so the count is still 2.
    EXPECT_EQ(model.AddObject(cache, "", "ball", dir.Path("missing.qv")), nullptr);
    EXPECT_EQ(model.AddObject(cache, "", "f", broken), nullptr);
    EXPECT_EQ(model.AddObject(cache, "", "sphere", path), nullptr);
    EXPECT_EQ(model.AddObject(cache, "", "Ball", path), nullptr);
    EXPECT_EQ(model.Count(), 2);
}

TEST_F(ModelSourcesTest, RebindKeepsSettingsAcrossAChangeOfDimensions)
{
    ASSERT_TRUE(dir.ok());
    const std::string path = Write("f.qv", "f(x[3], a[1]) { f = x[1]; }\n", 0);
    CModelObject* o = model.RebindObject(cache, "f", path);  // absent: added and current
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(model.currentObject, o);

    // SetKind leaves yAxisIndex at 1 although entry 1 is now a time. The rebinds below must carry
    // this disagreement over as it is and not repair it.
    o->coordAssign.SetKind(1, AssignT2);
    o->coordAssign.SetValue(2, 6.0f);
    o->paramAssign.SetValue(0, 1.5f);
    o->valueAssign.SetKind(0, AssignT1);
    o->groupValues = {0.5, 1.5};
    o->transform.Set(2, 3.0f);
    o->polygonizeColor.Set(10, 20, 30);
    o->raytraceColor.Set(40, 50, 60);
    o->gridLines[1] = 11;
    o->useOwnSpace = 1;
    o->ownSpace.SetSymmetric(4.0f);
    o->horizontalAxis.name = "time";
    o->showGrid = 1;
    o->maxGradient = 99.0f;
    o->autoMaxGradient = 0;
    // A second object behind f makes the move to the end of the list visible. With f alone, first
    // and last would be the same place.
    model.AddCompiledObject("other", "p", *MakeFunction("other", 3, 0));

    // x[3] to x[4]: the first three entries and the axis indices survive, the fourth is new.
    Write("f.qv", "f(x[4], a[1]) { f = x[1]; }\n", 1);
    // The model now holds a fresh object in place of o, so from here on the test reads n only.
    CModelObject* n = model.RebindObject(cache, "f", path);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(model.currentObject, n);
    EXPECT_EQ(model.Count(), 2);
    EXPECT_EQ(model.objects.back().get(), n);  // the fresh instance goes to the end
    ASSERT_EQ(n->coordAssign.Count(), 4);
    EXPECT_EQ(n->coordAssign.entries[0].kind, AssignXAxis);
    EXPECT_EQ(n->coordAssign.entries[1].kind, AssignT2);
    EXPECT_EQ(n->coordAssign.entries[2].value, 6.0f);
    // The old list had three entries, so nothing is copied onto the fourth and it keeps the
    // constant 0 that a fresh object starts with.
    EXPECT_EQ(n->coordAssign.entries[3].kind, AssignConstant);
    EXPECT_EQ(n->coordAssign.entries[3].value, 0.0f);
    EXPECT_EQ(n->coordAssign.yAxisIndex, 1);
    EXPECT_EQ(n->coordAssign.zAxisIndex, 2);
    EXPECT_EQ(n->paramAssign.entries[0].value, 1.5f);
    EXPECT_EQ(n->valueAssign.entries[0].kind, AssignT1);
    EXPECT_EQ(n->groupValues, (std::vector<double>{0.5, 1.5}));
    EXPECT_EQ(n->transform.Get(2), 3.0f);
    EXPECT_EQ(n->polygonizeColor.blue, 30);
    EXPECT_EQ(n->raytraceColor.red, 40);
    EXPECT_EQ(n->gridLines[1], 11);
    EXPECT_EQ(n->useOwnSpace, 1);
    EXPECT_EQ(n->ownSpace.zmax, 4.0f);
    EXPECT_EQ(n->horizontalAxis.name, "time");
    EXPECT_EQ(n->showGrid, 1);
    EXPECT_EQ(n->maxGradient, 10.0f);  // ray-tracing estimates return to their defaults
    EXPECT_EQ(n->autoMaxGradient, 1);

    // x[4] to x[2] and a[1] to a[0]: the first entries survive; the Z index, which now names no
    // coordinate, is cleared so that no evaluator writes outside x[].
    Write("f.qv", "f(x[2], a[0]) { f = x[1]; }\n", 2);
    n = model.RebindObject(cache, "f", path);
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(n->coordAssign.Count(), 2);
    EXPECT_EQ(n->coordAssign.entries[1].kind, AssignT2);
    EXPECT_EQ(n->coordAssign.xAxisIndex, 0);
    EXPECT_EQ(n->coordAssign.yAxisIndex, 1);
    // The index was 2 and the list now has entries 0 and 1 only. CopyInto by itself takes an index
    // over even when it lies beyond the list, so the rebind needs this extra step after copying.
    EXPECT_EQ(n->coordAssign.zAxisIndex, -1);
    EXPECT_EQ(n->paramAssign.Count(), 0);
}

TEST_F(ModelSourcesTest, FailedRebindKeepsTheOldObject)
{
    ASSERT_TRUE(dir.ok());
    const std::string path = Write("f.qv", "f(x[3], a[0]) { f = x[1]; }\n", 0);
    CModelObject* o = model.RebindObject(cache, "f", path);
    ASSERT_NE(o, nullptr);
    // A value off its default marks the object. If a failed rebind put a fresh object in its
    // place, or reset this one, the 50 would be lost.
    o->gridLines[0] = 50;
    struct Case
    {
        const char* name;
        std::string text;  // empty: the file is removed
    };
    const Case cases[] = {
        {"compile error", "f(x[3], a[0]) { f = x[1] }\n"},
        {"function renamed", "g(x[3], a[0]) { g = x[1]; }\n"},
        {"stray carriage return", "f(x[3], a[0]) {\r f = x[1]; }\n"},
        {"file removed", ""},
    };
    int second = 1;
    // The cases run one after another on the same path, cache and model, so each one also shows
    // that the failure before it left nothing behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.text.empty()) {
            std::filesystem::remove(path);
        } else {
            Write("f.qv", c.text, second++);
        }
        // The new function has to be loaded and found before the old object is given up. The same
        // pointer under the same name, still current, shows that nothing was swapped and put back.
        EXPECT_EQ(model.RebindObject(cache, "f", path), nullptr);
        ASSERT_EQ(model.Count(), 1);
        EXPECT_EQ(model.FindObject("f"), o);
        EXPECT_EQ(model.currentObject, o);
        EXPECT_EQ(o->gridLines[0], 50);
    }
}

// Every setting reaches every copy. Each settings struct is taken apart by a structured binding,
// which stops compiling when a field is added or removed, and every field is then moved off its
// default, one at a time, each move checked to change the struct as its comparison sees it. The
// copies must then compare equal as whole structs.
TEST_F(ModelSourcesTest, CloneSnapshotAndRebindCarryEverySetting)
{
    ASSERT_TRUE(dir.ok());
    const std::string path = Write("f.qv", "f(x[3], a[1]) { f = x[1]; }\n", 0);
    CModelObject* o = model.RebindObject(cache, "f", path);
    ASSERT_NE(o, nullptr);

    {
        CObjectRenderSettings& s = o->RenderSettings();
        CObjectRenderSettings before = s;
        // Reports the field by name if the last assignment did not make the struct differ from
        // before, as happens when the comparison leaves a field out. It then takes the new state
        // as the base, so that the next call tests one field alone.
        auto changed = [&](const char* field) {
            EXPECT_NE(s, before) << field;
            before = s;
        };
        // The names are bound by reference, so the assignments below write into the object itself.
        // Each must pick a value other than the default, or changed reports it.
        auto& [ownSpace, useOwnSpace, verticalAxis, horizontalAxis, showAxes, showLabels, showGrid,
               groupValues, transform, raytraceColor, gridLines, polygonizeColor, prunePolygonize] =
            s;
        ownSpace.zmax = 3.0f;
        changed("ownSpace");
        useOwnSpace = 1;
        changed("useOwnSpace");
        verticalAxis.format = "%5.2f";
        changed("verticalAxis");
        horizontalAxis.longStep = 4.0f;
        changed("horizontalAxis");
        showAxes = 0;
        changed("showAxes");
        showLabels = 0;
        changed("showLabels");
        showGrid = 1;
        changed("showGrid");
        groupValues = {0.25, 0.75};
        changed("groupValues");
        transform.Set(9, 2.0f);
        changed("transform");
        raytraceColor.Set(1, 2, 3);
        changed("raytraceColor");
        gridLines[2] = 31;
        changed("gridLines");
        polygonizeColor.Set(4, 5, 6);
        changed("polygonizeColor");
        prunePolygonize = 0;
        changed("prunePolygonize");
    }
    {
        // These fields form a struct of their own because a rebind treats them differently: clones
        // and snapshots carry them, while a rebound object starts from the defaults.
        CObjectTracing& s = o->Tracing();
        CObjectTracing before = s;
        auto changed = [&](const char* field) {
            EXPECT_NE(s, before) << field;
            before = s;
        };
        auto& [autoMaxGradient, maxGradient, accuracy] = s;
        autoMaxGradient = 0;
        changed("autoMaxGradient");
        maxGradient = 3.5f;
        changed("maxGradient");
        accuracy = 0.01f;
        changed("accuracy");
    }
    {
        CModelRenderSettings& s = model.RenderSettings();
        CModelRenderSettings before = s;
        auto changed = [&](const char* field) {
            EXPECT_NE(s, before) << field;
            before = s;
        };
        auto& [defaultSpace, defaultT1, defaultT2, defaultT3, cameraPosition, lookAt, skyVector,
               raytraceImageSize, raytraceBackground, polygonizeImageSize, polygonizeBackground,
               surfaceKind, flatShading, lightingOn, ditheringOn, antialiasingOn] = s;
        defaultSpace.SetSymmetric(5.0f);
        changed("defaultSpace");
        defaultT1 = 0.1f;
        changed("defaultT1");
        defaultT2 = 0.2f;
        changed("defaultT2");
        defaultT3 = 0.3f;
        changed("defaultT3");
        cameraPosition[2] = -1.0f;
        changed("cameraPosition");
        lookAt[1] = 1.0f;
        changed("lookAt");
        skyVector[2] = 1.0f;
        changed("skyVector");
        raytraceImageSize.width = 640;
        changed("raytraceImageSize");
        raytraceBackground.Set(0, 0, 0);
        changed("raytraceBackground");
        polygonizeImageSize.height = 480;
        changed("polygonizeImageSize");
        polygonizeBackground.Set(9, 9, 9);
        changed("polygonizeBackground");
        surfaceKind = 0;
        changed("surfaceKind");
        flatShading = 0;
        changed("flatShading");
        lightingOn = 0;
        changed("lightingOn");
        ditheringOn = 1;
        changed("ditheringOn");
        antialiasingOn = 1;
        changed("antialiasingOn");
    }
    {
        // Both options are moved off their defaults so that the snapshot, which must have the
        // defaults, can be told from one that copied them.
        CModelEditOptions& s = model.EditOptions();
        CModelEditOptions before = s;
        auto& [autoAddModel, autoEstimate2D] = s;
        autoAddModel = 0;
        EXPECT_NE(s, before) << "autoAddModel";
        before = s;
        autoEstimate2D = 0;
        EXPECT_NE(s, before) << "autoEstimate2D";
    }
    // Taken by value, because the rebind at the end replaces o and its settings could not be read
    // from it afterwards.
    const CObjectRenderSettings objectSettings = o->RenderSettings();
    const CObjectTracing tracing = o->Tracing();

    CModelObjectPtr clone = o->Clone();
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->RenderSettings(), objectSettings);
    EXPECT_EQ(clone->Tracing(), tracing);

    CModelPtr snapshot = model.Snapshot();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->RenderSettings(), model.RenderSettings());
    EXPECT_EQ(snapshot->EditOptions(), CModelEditOptions{});  // the user interface's, not copied
    ASSERT_EQ(snapshot->Count(), 1);
    EXPECT_EQ(snapshot->objects[0]->RenderSettings(), objectSettings);
    EXPECT_EQ(snapshot->objects[0]->Tracing(), tracing);

    // The dimensions stay the same and only the body changes, so the settings that differ after
    // this rebind do so by rule and not because a list changed its length.
    Write("f.qv", "f(x[3], a[1]) { f = x[2]; }\n", 1);
    CModelObject* rebound = model.RebindObject(cache, "f", path);
    ASSERT_NE(rebound, nullptr);
    ASSERT_NE(rebound, o);
    EXPECT_EQ(rebound->RenderSettings(), objectSettings);
    EXPECT_EQ(rebound->Tracing(), CObjectTracing{});  // for the recompiled function
}

}  // namespace
}  // namespace quarvel
