// The rules of the model object dialogs without a window: the OK checks and write-back of
// General Objects Properties, its enabled controls and typed values (bad texts included), the
// Model objects window's buttons and questions, and the Add Object dialog's lists over real
// source files.
#include "model/object_dialogs_logic.h"

#include <cmath>
#include <gtest/gtest.h>

#include "sources/messenger.h"
#include "sources/source_cache.h"
#include "tests/model/model_fixture.h"
#include "tests/sources/temp_dir.h"

namespace quarvel {
namespace {

// The returned pointer belongs to the model. The object is not made current; tests that need that
// assign currentObject themselves.
CModelObject* Add(CModel& model, const std::string& name, int xDim, int aDim = 0)
{
    CompiledObjectPtr f = test::MakeFunction(name, xDim, aDim);
    return model.AddCompiledObject(name, "", *f);
}

// Collects the value column of the current tab in row order, so one comparison covers the whole
// list, including rows an edit should have left alone.
std::vector<std::string> RowValues(const CObjectPropertiesLogic& logic)
{
    std::vector<std::string> values;
    for (const PropertyRow& row : logic.Rows()) {
        values.push_back(row.value);
    }
    return values;
}

// Every stored number of every object is finite.
bool AllFinite(const CModel& model)
{
    for (const CModelObjectPtr& object : model.objects) {
        for (const CAssignList* list :
             {&object->coordAssign, &object->paramAssign, &object->valueAssign}) {
            for (const CAssignEntry& e : list->entries) {
                if (!std::isfinite(e.value)) {
                    return false;
                }
            }
        }
        // Transform components count from 1, unlike the assignment entries, so the loop includes
        // kComponents itself.
        for (int p = 1; p <= CTransform::kComponents; ++p) {
            if (!std::isfinite(object->transform.Get(p))) {
                return false;
            }
        }
    }
    return true;
}

TEST(ObjectPropertiesLogicTest, OkChecksTheAssignmentsOfTheEditedObject)
{
    struct Case
    {
        const char* name;
        int xDim;
        // Applied in the order given, each to the clone that the dialog edits.
        std::vector<std::pair<int, int>> choices;  // (tab, kind) on row 0 of that tab
        int xRow;                                  // row of the x[] choices
        std::string expected;
    };
    // A valid object needs two different axes among x[] and f. With x[1] on X and a constant f
    // there is just one, so OK is refused; moving f to Y supplies the second. Turning x[1] into a
    // time while f takes Z leaves one again. Putting f on X as well gets its own message, because
    // the two collide.
    const std::vector<Case> cases = {
        {"default axes of x[3]", 3, {}, 0, ""},
        {"x[1] and a constant f", 1, {}, 0, kNotValidAssignment},
        {"explicit curve y = f(x)", 1, {{kTabFAssign, AssignYAxis}}, 0, ""},
        {"f on the axis of x[1]", 1, {{kTabFAssign, AssignXAxis}}, 0, kFEqualsX},
        {"x[1] made a time, f an axis",
         1,
         {{kTabXAssign, AssignT1}, {kTabFAssign, AssignZAxis}},
         0,
         kNotValidAssignment},
        {"no x[] at all", 0, {}, 0, kNotValidAssignment},
        {"x[3] with x[2] moved to Z", 3, {{kTabXAssign, AssignZAxis}}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CModel model;
        model.currentObject = Add(model, "f", c.xDim);
        CObjectPropertiesLogic logic(model, kTabXAssign);
        logic.Open();
        // The tab comes before the row because changing tabs puts the selection back on row 0. For
        // the x[3] case, row 1 is x[2]; the f tab has a single row.
        for (const auto& [tab, kind] : c.choices) {
            logic.SelectTab(tab);
            logic.SelectRow(tab == kTabXAssign ? c.xRow : 0);
            logic.ChooseKind(kind);
        }
        // Check gives the verdict without a messenger; Ok must then show the same text, or show
        // nothing when it is empty.
        EXPECT_EQ(logic.Check(), c.expected);

        RecordingMessenger messenger;
        const bool closes = logic.Ok(model, messenger);
        EXPECT_EQ(closes, c.expected.empty());
        if (c.expected.empty()) {
            EXPECT_TRUE(messenger.messages.empty());
            ASSERT_EQ(model.Count(), 1);
            // After the write-back the current object has to be one the model holds, not a clone
            // left behind in the dialog.
            EXPECT_EQ(model.currentObject, model.FirstObject());
        } else {
            // A refusal shows one message and keeps the dialog open. The kind of f compared below
            // matters most in the two refused cases that moved f to an axis: the clone has changed
            // there, while the model still holds a constant.
            ASSERT_EQ(messenger.messages.size(), 1u);
            EXPECT_EQ(messenger.messages[0].text, c.expected);
            EXPECT_EQ(messenger.messages[0].icon, MsgIcon::kInformation);
            // The live model is untouched by a refused OK.
            EXPECT_EQ(model.FirstObject()->valueAssign.KindAt(0), AssignConstant);
        }
    }
}

TEST(ObjectPropertiesLogicTest, AxisMovedToAnotherEntryLeavesTheOldHolderItsKind)
{
    CModel model;
    model.currentObject = Add(model, "f", 3);
    CObjectPropertiesLogic logic(model, kTabXAssign);
    logic.Open();
    // Row 1 is x[2], which starts on the Y axis; x[3] starts on Z.
    logic.SelectRow(1);
    logic.ChooseKind(AssignZAxis);
    // Two rows read "Z axis" because x[3] keeps its kind when x[2] takes the axis. The kinds alone
    // therefore don't tell who holds it; zAxisIndex does, and it moves from entry 2 to entry 1.
    EXPECT_EQ(RowValues(logic), (std::vector<std::string>{"X axis", "Z axis", "Z axis"}));
    EXPECT_EQ(logic.SelectedRow(), 1);  // the row stays selected after the refill
    EXPECT_EQ(logic.Edited()->coordAssign.zAxisIndex, 1);
    // Only the dialog's clone changed until OK.
    EXPECT_EQ(model.FirstObject()->coordAssign.KindAt(1), AssignYAxis);
    RecordingMessenger messenger;
    ASSERT_TRUE(logic.Ok(model, messenger));
    // Both the kind and the index must reach the model, since a copy of the kinds alone would
    // leave the holder of Z unclear.
    EXPECT_EQ(model.FirstObject()->coordAssign.KindAt(1), AssignZAxis);
    EXPECT_EQ(model.FirstObject()->coordAssign.zAxisIndex, 1);
}

TEST(ObjectPropertiesLogicTest, RowsAndControlsFollowTheTab)
{
    CModel model;
    // Two coordinates and two parameters, so the row counts of the tabs follow from the object's
    // dimensions.
    model.currentObject = Add(model, "f", 2, 2);
    CObjectPropertiesLogic logic(model, kTabAParams);
    logic.Open();
    ASSERT_EQ(logic.Rows().size(), 2u);
    EXPECT_EQ(logic.Rows()[1].attribute, "a[2]");
    AssignControls c = logic.Controls();
    // Parameters can't lie on an axis, so just the other kinds are offered on this tab.
    EXPECT_FALSE(c.axisEnabled);
    EXPECT_TRUE(c.othersEnabled);
    EXPECT_EQ(c.checkedKind, AssignConstant);
    EXPECT_TRUE(c.constantEnabled);
    // Constants are shown with three decimals.
    EXPECT_EQ(c.constantText, "0.000");

    logic.ChooseKind(AssignXAxis);  // refused on parameters
    EXPECT_EQ(logic.Edited()->paramAssign.KindAt(0), AssignConstant);
    // Group goes to row 0, which is still selected, and T3 to row 1; the row list then shows that
    // each choice hit its own entry.
    logic.ChooseKind(AssignGroup);
    logic.SelectRow(1);
    logic.ChooseKind(AssignT3);
    EXPECT_EQ(RowValues(logic), (std::vector<std::string>{"Group", "T3 time"}));
    // The struct is a copy taken earlier, so it has to be asked for again after the edits.
    c = logic.Controls();
    EXPECT_EQ(c.checkedKind, AssignT3);
    EXPECT_FALSE(c.constantEnabled);
    // The constant's text is blank for a kind that uses no constant.
    EXPECT_EQ(c.constantText, "");

    logic.SelectTab(kTabXAssign);
    // Row 1 was selected on the parameters tab; the new tab starts at its first row.
    EXPECT_EQ(logic.SelectedRow(), 0);
    EXPECT_EQ(logic.Rows()[0].attribute, "x[1]");
    EXPECT_TRUE(logic.Controls().axisEnabled);
    EXPECT_EQ(logic.Controls().checkedKind, AssignXAxis);

    logic.SelectTab(kTabFAssign);
    ASSERT_EQ(logic.Rows().size(), 1u);
    EXPECT_EQ(logic.Rows()[0].attribute, "f");
    EXPECT_TRUE(logic.Controls().axisEnabled);

    logic.SelectTab(kTabTransform);
    // The transform tab has nine rows whatever the object's dimensions are. Scales start at 1 and
    // translations at 0, so a new object is neither moved nor resized.
    ASSERT_EQ(logic.Rows().size(), 9u);
    EXPECT_EQ(logic.Rows()[0].attribute, "X translate");
    EXPECT_EQ(logic.Rows()[8].attribute, "Z scale");
    EXPECT_EQ(logic.Rows()[8].value, "1.000");
    // This is the text of the selected row, which is row 0 after the change of tab.
    EXPECT_EQ(logic.TransformText(), "0.000");
}

TEST(ObjectPropertiesLogicTest, TypedTextsAreReadWithAtofAndNeverStoreInfinityOrNaN)
{
    // 300 nines still fit a double and overflow only when narrowed to float, whereas 1e999 is
    // already too large for a double. Both must be caught.
    const std::string digits300(300, '9');
    struct Case
    {
        std::string typed;
        float constant;            // stored after typing over 1.5
        std::string row;           // the constant's row
        std::string transformRow;  // the X translate row after typing the same text over 1.5
    };
    // Text without a number counts as 0 and is stored: "abc" replaces 1.5 by 0, the constant's row
    // shows 0.000, and the transform row keeps "abc". A result that isn't finite is refused: after
    // "1e999" the value is still 1.5 and both rows show 1.500, while the edit box keeps "1e999".
    const std::vector<Case> cases = {
        {"2.5", 2.5f, "2.500", "2.5"},
        {"abc", 0.0f, "0.000", "abc"},
        {"", 0.0f, "0.000", ""},
        {"  -3x", -3.0f, "-3.000", "  -3x"},
        {"2,5", 2.0f, "2.000", "2,5"},  // the C locale: a comma ends the number
        {"1e999", 1.5f, "1.500", "1.500"},
        {"-1e999", 1.5f, "1.500", "1.500"},
        {"nan", 1.5f, "1.500", "1.500"},
        {"inf", 1.5f, "1.500", "1.500"},
        {digits300, 1.5f, "1.500", "1.500"},
        {"1e38", 1e38f, "", "1e38"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("typed '" + c.typed + "'");
        CModel model;
        model.currentObject = Add(model, "f", 2, 1);
        // The starting values are set before Open, because the dialog works on clones of the
        // objects. 1.5 differs from every accepted result, so a refused text can be told from one
        // stored as 0.
        model.currentObject->paramAssign.SetValue(0, 1.5f);
        model.currentObject->transform.Set(1, 1.5f);
        CObjectPropertiesLogic logic(model, kTabAParams);
        logic.Open();
        logic.TypeConstant(c.typed);
        EXPECT_EQ(logic.Edited()->paramAssign.entries[0].value, c.constant);
        // An empty expected row means that the row isn't compared. The 1e38 case uses this; its
        // stored value is still checked.
        if (!c.row.empty()) {
            EXPECT_EQ(logic.Rows()[0].value, c.row);
        }
        logic.SelectTab(kTabTransform);
        logic.TypeTransform(c.typed);
        EXPECT_EQ(logic.Rows()[0].value, c.transformRow);
        EXPECT_EQ(logic.TransformText(), c.typed);  // the edit keeps what was typed

        RecordingMessenger messenger;
        ASSERT_TRUE(logic.Ok(model, messenger));  // x[1], x[2] on X and Y: a valid object
        EXPECT_EQ(model.FirstObject()->paramAssign.entries[0].value, c.constant);
        // Looks past the two edited values, so an infinity or NaN stored in any other entry would
        // show up too.
        EXPECT_TRUE(AllFinite(model));
    }
}

TEST(ObjectPropertiesLogicTest, OkStoresEveryEditedCloneAndOpensOnTheFirstWhenNoneIsCurrent)
{
    CModel model;
    // The names are added out of order and none is made current, so the sorted list and the
    // model's own order can be told apart below.
    Add(model, "zeta", 3);
    Add(model, "Alpha", 3);
    Add(model, "beta", 3);
    CObjectPropertiesLogic logic(model, kTabTransform);
    logic.Open();
    EXPECT_EQ(logic.ObjectNames(), (std::vector<std::string>{"Alpha", "beta", "zeta"}));
    // The row counts in the sorted list: row 0 is Alpha, although zeta was added first.
    ASSERT_EQ(logic.EditedRow(), 0);
    EXPECT_EQ(logic.Edited()->name, "Alpha");
    // No row has been selected, so this goes to row 0, the X translation, which is component 1.
    logic.TypeTransform("4");

    logic.SelectObjectRow(2);  // zeta
    // Changing the object keeps the tab but returns to row 0, so the edit of zeta has to select
    // its row again.
    EXPECT_EQ(logic.Tab(), kTabTransform);
    EXPECT_EQ(logic.SelectedRow(), 0);
    // Rows count from 0 and components from 1: row 6 is component 7, read back as such after OK.
    logic.SelectRow(6);
    logic.TypeTransform("-2");

    RecordingMessenger messenger;
    ASSERT_TRUE(logic.Ok(model, messenger));
    ASSERT_EQ(model.Count(), 3);
    // Alpha was edited before the switch to zeta, so its change must survive in its own clone
    // until OK writes them all.
    EXPECT_EQ(model.FindObject("Alpha")->transform.Get(1), 4.0f);
    EXPECT_EQ(model.FindObject("zeta")->transform.Get(7), -2.0f);
    // The object being edited when OK is pressed becomes the current one, even though none was
    // current on opening.
    EXPECT_EQ(model.currentObject, model.FindObject("zeta"));
    EXPECT_EQ(model.objects[0]->name, "zeta");  // model order kept
}

TEST(ObjectPropertiesLogicTest, LeavingWithoutOkChangesNothing)
{
    CModel model;
    model.currentObject = Add(model, "f", 3);
    {
        // The inner scope destroys the dialog's logic without OK. Edits on two tabs, a kind and a
        // transform value, must both go with it.
        CObjectPropertiesLogic logic(model, kTabXAssign);
        logic.Open();
        logic.ChooseKind(AssignT2);
        logic.SelectTab(kTabTransform);
        logic.TypeTransform("9");
    }
    EXPECT_EQ(model.FirstObject()->coordAssign.KindAt(0), AssignXAxis);
    EXPECT_EQ(model.FirstObject()->transform, CTransform{});
}

TEST(ObjectPropertiesLogicTest, EmptyModelOpensWithNothingToEditAndOkChangesNothing)
{
    CModel model;
    CObjectPropertiesLogic logic(model, 7);  // an unknown tab falls back to X assign
    logic.Open();
    EXPECT_EQ(logic.Tab(), kTabXAssign);
    EXPECT_TRUE(logic.Rows().empty());
    // Kind 0 stands for no checked button, as there is no row to take a kind from.
    EXPECT_EQ(logic.Controls().checkedKind, 0);
    EXPECT_FALSE(logic.Controls().othersEnabled);
    // With no object to edit, these calls must be harmless rather than reach for an entry.
    logic.ChooseKind(AssignXAxis);
    logic.TypeConstant("1");
    RecordingMessenger messenger;
    // There is no assignment to refuse, so OK lets the dialog close.
    EXPECT_TRUE(logic.Ok(model, messenger));
    EXPECT_EQ(model.Count(), 0);
}

TEST(ObjectListTest, ButtonsFollowTheSelection)
{
    struct Case
    {
        int selected, count;
        bool remove, properties, removeAll;
    };
    // Remove needs at least one selected object and Properties exactly one, so 2 of 2 allows the
    // first but not the second. Remove All depends on the count alone and stays enabled with
    // nothing selected.
    for (const Case& c : std::vector<Case>{{0, 0, false, false, false},
                                           {0, 2, false, false, true},
                                           {1, 2, true, true, true},
                                           {2, 2, true, false, true}}) {
        SCOPED_TRACE(std::to_string(c.selected) + " of " + std::to_string(c.count));
        const ObjectListButtons b = ObjectListButtonStates(c.selected, c.count);
        EXPECT_EQ(b.remove, c.remove);
        EXPECT_EQ(b.properties, c.properties);
        EXPECT_EQ(b.removeAll, c.removeAll);
    }
}

TEST(ObjectListTest, RemovalsAskFirstAndNoKeepsTheModel)
{
    CModel model;
    Add(model, "b", 3);
    model.currentObject = Add(model, "a", 3);
    Add(model, "c", 3);
    const std::vector<std::string> names = SortedObjectNames(model);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    // The row is the position of the current object in the sorted names: "a" was added second but
    // is found at 0.
    EXPECT_EQ(CurrentObjectRow(model, names), 0);

    RecordingMessenger messenger;
    // Answers are used up in order: both removals are refused first, then both are accepted. The
    // last call below asks nothing and so needs no answer.
    messenger.script = {kAnswerNo, kAnswerNo, kAnswerYes, kAnswerYes};
    // False means that nothing was removed, so a caller can tell a refusal from a change.
    EXPECT_FALSE(RemoveNamedObjects(model, {"a", "c"}, messenger));
    EXPECT_FALSE(RemoveAllObjectsAsked(model, messenger));
    EXPECT_EQ(model.Count(), 3);
    ASSERT_EQ(messenger.messages.size(), 2u);
    EXPECT_EQ(messenger.messages[0].text, kRemoveSelectedQuestion);
    // Removing destroys: No is the default of both questions.
    EXPECT_EQ(messenger.messages[0].buttons, MsgButtons::kYesNoDefaultNo);
    EXPECT_EQ(messenger.messages[1].text, kRemoveAllQuestion);
    EXPECT_EQ(messenger.messages[1].buttons, MsgButtons::kYesNoDefaultNo);
    EXPECT_EQ(messenger.messages[1].icon, MsgIcon::kQuestion);

    EXPECT_TRUE(RemoveNamedObjects(model, {"a", "c"}, messenger));
    EXPECT_EQ(SortedObjectNames(model), (std::vector<std::string>{"b"}));
    // "a" was the current object and is gone. The pointer must be cleared, not left dangling or
    // moved to "b", and the row lookup then gives -1.
    EXPECT_EQ(model.currentObject, nullptr);
    EXPECT_EQ(CurrentObjectRow(model, SortedObjectNames(model)), -1);
    EXPECT_TRUE(RemoveAllObjectsAsked(model, messenger));
    EXPECT_EQ(model.Count(), 0);
    EXPECT_FALSE(RemoveNamedObjects(model, {}, messenger));  // nothing selected: no question
    EXPECT_EQ(messenger.messages.size(), 4u);
}

// Each test gets its own folder, cache and model, so no compiled source carries over. The folder
// is declared first and thus removed last, after the cache that read from it.
class AddObjectLogicTest : public ::testing::Test
{
protected:
    test::TempDir dir;
    SourceCache cache;
    CModel model;
    RecordingMessenger messenger;
};

TEST_F(AddObjectLogicTest, ListsGoodSourcesAndFillsFunctionsAndName)
{
    // The two functions differ in their number of parameters, 0 and 1, which later shows which of
    // them was added.
    const std::string two = dir.Write(
        "two.qv", "first(x[3], a[0]) { first = 1; }\nsecond(x[2], a[1]) { second = a[1]; }\n");
    const std::string bad = dir.Write("bad.qv", "broken(x[3] { }\n");
    // The cache also returns an entry for a source with errors, so leaving the bad file out is up
    // to the dialog, not to a null result.
    ASSERT_NE(cache.GetCompiled(two), nullptr);
    ASSERT_NE(cache.GetCompiled(bad), nullptr);

    CAddObjectLogic logic(cache);
    logic.Open();
    EXPECT_TRUE(logic.ShowPath());
    EXPECT_EQ(logic.SourceTexts(), (std::vector<std::string>{two}));  // the bad one is left out
    // Opening selects no source, and the function list, the name and OK all wait for one.
    EXPECT_EQ(logic.SelectedSourceRow(), -1);
    EXPECT_FALSE(logic.FunctionsEnabled());
    EXPECT_FALSE(logic.NameEnabled());
    EXPECT_FALSE(logic.OkEnabled());

    // Choosing a source also chooses its first function and copies that function's name into the
    // name field.
    logic.SelectSourceRow(0);
    EXPECT_EQ(logic.FunctionTexts(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(logic.SelectedFunction(), 0);
    EXPECT_EQ(logic.Name(), "first");
    EXPECT_TRUE(logic.OkEnabled());
    logic.SelectFunction(1);
    EXPECT_EQ(logic.Name(), "second");

    // Switching between full paths and bare file names changes only the texts; the selected row
    // must survive it.
    logic.ToggleShowPath();
    EXPECT_EQ(logic.SourceTexts(), (std::vector<std::string>{"two.qv"}));
    EXPECT_EQ(logic.SelectedSourceRow(), 0);

    logic.SetName("");
    // An empty name is enough to disable OK, even with a source and a function chosen.
    EXPECT_FALSE(logic.OkEnabled());
    logic.SetName("mine");
    EXPECT_EQ(logic.Ok(model, messenger), CAddObjectLogic::OkResult::kClose);
    ASSERT_NE(model.FindObject("mine"), nullptr);
    EXPECT_EQ(model.currentObject, model.FindObject("mine"));
    // One parameter identifies "second", so neither the path switch nor the renaming lost the
    // chosen function.
    EXPECT_EQ(model.currentObject->function->aDim, 1);

    // The same name again: a warning, the dialog stays on the name, the model keeps one.
    EXPECT_EQ(logic.Ok(model, messenger), CAddObjectLogic::OkResult::kStayOnName);
    ASSERT_EQ(messenger.messages.size(), 1u);
    EXPECT_EQ(messenger.messages[0].text, kDuplicateObjectName);
    EXPECT_EQ(messenger.messages[0].icon, MsgIcon::kWarning);
    EXPECT_EQ(model.Count(), 1);
}

TEST_F(AddObjectLogicTest, BrowseCompilesSelectsOrReportsTheError)
{
    const std::string good = dir.Write("good.qv", "ball(x[3], a[0]) { ball = 1; }\n");
    const std::string bad = dir.Write("bad.qv", "broken(x[3] { }\n");
    CAddObjectLogic logic(cache);
    logic.Open();
    EXPECT_TRUE(logic.SourceTexts().empty());

    // An empty path leaves no message; the count of one after the next call proves it.
    logic.Browse("", messenger);  // cancelled
    logic.Browse(bad, messenger);
    ASSERT_EQ(messenger.messages.size(), 1u);
    EXPECT_EQ(messenger.messages[0].icon, MsgIcon::kError);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the compiler's own wording open.
    EXPECT_EQ(messenger.messages[0].text.rfind("Program contains errors:\nError text: ", 0), 0u);
    EXPECT_EQ(logic.SelectedSourceRow(), -1);
    EXPECT_TRUE(logic.SourceTexts().empty());
    logic.Browse(dir.Path("absent.qv"), messenger);  // unreadable: nothing, no crash
    EXPECT_EQ(logic.SelectedSourceRow(), -1);

    logic.Browse(good, messenger);
    EXPECT_EQ(logic.SourceTexts(), (std::vector<std::string>{good}));
    EXPECT_EQ(logic.SelectedSourceRow(), 0);
    // Browsing a good file goes on to select its first function, just as picking it from the list
    // would.
    EXPECT_EQ(logic.Name(), "ball");
    logic.Browse(good, messenger);  // listed and current: selected again, not listed twice
    EXPECT_EQ(logic.SourceTexts().size(), 1u);

    // The file changed to an error after it was listed: dropped, and the error shown.
    dir.Write("good.qv", "ball(x[3], a[0]) { ball = ; }\n");
    // Sets a time of its own for the rewritten file, so the change is noticed even if both writes
    // fall within one clock tick.
    ASSERT_TRUE(test::SetFileTime(good, 2000000000LL * 1000000000LL));
    logic.Browse(good, messenger);
    // One message came from bad.qv and one from this call, which also shows that the absent file
    // added none.
    EXPECT_EQ(messenger.messages.size(), 2u);
    EXPECT_TRUE(logic.SourceTexts().empty());
    EXPECT_FALSE(logic.OkEnabled());
    // Browsing compiles and lists sources; only OK adds an object to the model.
    EXPECT_EQ(model.Count(), 0);
}

TEST_F(AddObjectLogicTest, SourceWithoutFunctionsDisablesTheFunctionListAndName)
{
    const std::string empty = dir.Write("empty.qv", "\n");
    CompiledSource* source = cache.GetCompiled(empty);
    ASSERT_NE(source, nullptr);
    // Whether an empty program compiles is up to the compiler. If it doesn't, the source would not
    // be listed and there would be no row to select.
    if (source->firstErrorMessage != nullptr) {
        GTEST_SKIP() << "an empty program does not compile: " << source->firstErrorMessage;
    }
    CAddObjectLogic logic(cache);
    logic.Open();
    logic.SelectSourceRow(0);
    // The list shows a notice in place of function names. It is no choice, so the list stays
    // disabled and the name empty, which in turn keeps OK off.
    EXPECT_EQ(logic.FunctionTexts(), (std::vector<std::string>{kNoFunctionsInFile}));
    EXPECT_FALSE(logic.FunctionsEnabled());
    EXPECT_EQ(logic.Name(), "");
    EXPECT_FALSE(logic.OkEnabled());
}

TEST_F(AddObjectLogicTest, OpeningReloadsAChangedLibraryAndLeavesStaleSourcesOut)
{
    const std::string lib = dir.Write("lib.qv", "helper(x[1], a[0]) { helper = x[1]; }\n");
    auto library = std::make_unique<CompiledSource>();
    ASSERT_EQ(library->Load(lib, nullptr), 1);
    // The library must be in place before the two sources are compiled, so that both depend on it.
    cache.SetLibrary(std::move(library));
    const std::string user = dir.Write("user.qv", "ball(x[3], a[0]) { ball = 1; }\n");
    const std::string stale = dir.Write("stale.qv", "cube(x[3], a[0]) { cube = 1; }\n");
    ASSERT_NE(cache.GetCompiled(user), nullptr);
    ASSERT_NE(cache.GetCompiled(stale), nullptr);
    // stale.qv goes out of date through its own text, while user.qv is never touched and can do so
    // only through the library.
    dir.Write("stale.qv", "cube(x[3], a[0]) { cube = 2; }\n");
    ASSERT_TRUE(test::SetFileTime(stale, 2000000000LL * 1000000000LL));

    // The new library has two functions instead of one, so the object count tells a fresh
    // compilation from the old one.
    dir.Write("lib.qv",
              "helper(x[1], a[0]) { helper = x[1]; }\nother(x[1], a[0]) { other = 1; }\n");
    ASSERT_TRUE(test::SetFileTime(lib, 2000000000LL * 1000000000LL));
    CAddObjectLogic logic(cache);
    logic.Open();
    // The library is asked for again after Open, since reloading may have put another object in
    // its place.
    ASSERT_NE(cache.Library(), nullptr);
    EXPECT_EQ(cache.Library()->objects.size(), 2u);  // compiled again on opening
    EXPECT_TRUE(cache.Library()->IsCurrent(nullptr));
    // Sources compiled against the old library are no longer current, and neither is the one
    // whose file changed: none is offered until compiled again (Browse).
    EXPECT_TRUE(logic.SourceTexts().empty());
    // Browsing compiles the unchanged file against the new library and lists it again without a
    // message; stale.qv stays out, as nobody asked for it.
    logic.Browse(user, messenger);
    EXPECT_EQ(logic.SourceTexts(), (std::vector<std::string>{user}));
    EXPECT_TRUE(messenger.messages.empty());
}

}  // namespace
}  // namespace quarvel
