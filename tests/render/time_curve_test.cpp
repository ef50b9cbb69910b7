// The time curve and the logic of the time dialogs: curve operations and the cursor, Linear's
// values, the time point dialog's checks, the time curve dialog's operations in both modes, and
// the frame selection.
#include "render/time_curve.h"

#include <deque>
#include <functional>
#include <gtest/gtest.h>

#include "model/model.h"
#include "render/time_dialogs.h"
#include "sources/messenger.h"
#include "tests/model/model_fixture.h"

namespace quarvel {
namespace {

// a[1] is T1, a[3] is T3 (a[2] stays constant) when the flags ask for them.
constexpr char kTimed[] =
    "timed(x[3], a[3]) { timed = 1 - x[1]*x[1] - x[2]*x[2] - x[3]*x[3] + a[1] + a[3]; }";

void AddTimedObject(CModel& model, bool t1, bool t3)
{
    CompiledObjectPtr f = test::Compile(kTimed, "timed");
    ASSERT_TRUE(f);
    CModelObject* object = model.AddCompiledObject("timed", "timed.qv", *f);
    ASSERT_NE(object, nullptr);
    if (t1) {
        // Assignment indexes start at 0 while the formula counts from 1: index 0 is a[1], and
        // index 2 below is a[3].
        object->paramAssign.SetKind(0, AssignT1);
    }
    if (t3) {
        object->paramAssign.SetKind(2, AssignT3);
    }
}

// Answers the dialogs from scripts of edits: each entry fills the form and says OK or Cancel.
class ScriptedDialogs : public ITimeCurveDialogs
{
public:
    // Each queue is used from the front, one entry per dialog opened, so a test must push its
    // answers in the order the editor asks.
    std::deque<std::function<bool(CTimePointForm&)>> points;
    std::deque<std::function<bool(CTimeValuesForm&)>> prompts;
    std::vector<CTimeValuesForm> promptsSeen;
    std::vector<CTimePointForm> pointFormsSeen;

    bool RunTimePoint(CTimePointForm& form) override
    {
        // Copied before the script edits the form, so tests see what the editor proposed and not
        // what was typed.
        pointFormsSeen.push_back(form);
        if (points.empty()) {
            // With no script left the dialog behaves as if cancelled.
            return false;
        }
        // Moved out before the pop, which destroys the queue's element, and only then called.
        auto step = std::move(points.front());
        points.pop_front();
        return step(form);
    }
    bool RunTimeValues(CTimeValuesForm& form) override
    {
        promptsSeen.push_back(form);
        if (prompts.empty()) {
            return false;
        }
        auto step = std::move(prompts.front());
        prompts.pop_front();
        return step(form);
    }
};

// A prompt answered with OK after typing min, max and (when enabled) quantity.
std::function<bool(CTimeValuesForm&)> Typed(const char* min, const char* max, const char* q)
{
    // The capture copies the pointers, not the text, so the arguments must outlive the prompt;
    // string literals do.
    return [=](CTimeValuesForm& form) {
        form.text[0] = min;
        form.text[1] = max;
        // Quantity is open only in the first prompt of a run. Later prompts show it disabled, and
        // then q is ignored.
        if (form.Enabled(2)) {
            form.text[2] = q;
        }
        const char* message = nullptr;
        int focus = 0;
        // A script that types something unacceptable fails the test here, with the form's own
        // message.
        EXPECT_EQ(form.Accept(message, focus), 1) << (message ? message : "");
        return true;
    };
}

std::vector<double> T1s(const CTimeCurve& curve)
{
    std::vector<double> out;
    // Positions in a curve run from 1 to Count, unlike the editor's rows, which start at 0.
    for (int k = 1; k <= curve.Count(); ++k) {
        out.push_back(curve.PointAt(k)->t1);
    }
    return out;
}

class TimeCurveEditorTest : public ::testing::Test
{
protected:
    void SetUp() override { AddTimedObject(model, true, true); }
    // Mode 1 edits the time curve, mode 0 the group values of the first object. The editor works
    // on the fixture's model and curve, so tests set up the assignments before they build it.
    CTimeCurveEditor Editor(int mode = 1)
    {
        return CTimeCurveEditor(model, curve, mode, messenger, dialogs);
    }

    CModel model;
    CTimeCurve curve;
    RecordingMessenger messenger;
    ScriptedDialogs dialogs;
};

TEST(TimeCurve, PositionsInsertionUnlinkAndTheCursor)
{
    CTimeCurve curve;
    EXPECT_EQ(curve.Head(), nullptr);
    EXPECT_EQ(curve.CurrentPoint(), nullptr);
    EXPECT_EQ(curve.First(), nullptr);
    TimePoint* a = curve.Append(std::make_unique<TimePoint>(1, 0, 0));
    TimePoint* c = curve.Append(std::make_unique<TimePoint>(3, 0, 0));
    // The new point takes position 2 and pushes c from 2 to 3.
    TimePoint* b = curve.InsertAt(2, std::make_unique<TimePoint>(2, 0, 0));
    EXPECT_EQ(T1s(curve), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(curve.PositionOf(b), 2);
    // A point outside the curve gets 0, which is never a valid position.
    TimePoint stranger;
    EXPECT_EQ(curve.PositionOf(&stranger), 0);
    EXPECT_EQ(curve.PointAt(0), nullptr);
    EXPECT_EQ(curve.PointAt(4), nullptr);
    // With three points the valid insert positions are 1 to 4. Position 0 and position 5 are
    // refused with null and leave the count alone.
    EXPECT_EQ(curve.InsertAt(0, std::make_unique<TimePoint>()), nullptr);
    EXPECT_EQ(curve.InsertAt(5, std::make_unique<TimePoint>()), nullptr);
    EXPECT_EQ(curve.Count(), 3);

    // The cursor stays on its point when points are inserted before it, and is cleared when its
    // point goes.
    EXPECT_EQ(curve.First(), a);
    EXPECT_EQ(curve.Next(), b);
    // b moves from position 2 to 3, but the cursor follows the point and not the number.
    curve.InsertAt(1, std::make_unique<TimePoint>(0, 0, 0));
    EXPECT_EQ(curve.Cursor(), b);
    EXPECT_TRUE(curve.Unlink(b));
    EXPECT_EQ(curve.Cursor(), nullptr);
    // Without a cursor, Next yields null and does not start again at the head.
    EXPECT_EQ(curve.Next(), nullptr);
    curve.SetCursor(c);
    EXPECT_EQ(curve.Next(), nullptr);  // c was the tail

    // The selected point counts while it is in the curve.
    curve.SetSelected(c);
    EXPECT_EQ(curve.CurrentPoint(), c);
    // c must not be dereferenced after this; the checks below look only at what the curve returns.
    EXPECT_EQ(curve.DeletePoint(c), 1);
    EXPECT_EQ(curve.Selected(), nullptr);
    EXPECT_EQ(curve.CurrentPoint(), curve.Head());

    // The time source clamps to the ends.
    double t1 = -1, t2 = -1, t3 = -1;
    // The curve now holds two points, with T1 values 0 and 1. Index 99 takes the last, giving 1,
    // and -3 takes the first, giving 0. The -1 the variables start with shows that they were
    // really written.
    curve.TimePointValues(99, t1, t2, t3);
    EXPECT_EQ(t1, 1.0);
    curve.TimePointValues(-3, t1, t2, t3);
    EXPECT_EQ(t1, 0.0);
}

TEST(TimeCurve, ResetDropsTheJobsAndTakesASnapshot)
{
    CModel model;
    AddTimedObject(model, true, false);
    CTimeCurve curve;
    EXPECT_FALSE(curve.AnyFrameRendered());
    TimePoint* p = curve.Append(std::make_unique<TimePoint>(1, 0, 0));
    p->job = std::make_unique<CPolygonizedModelJob>(1, 1, 0, 0, 0);
    EXPECT_FALSE(curve.AnyFrameRendered());  // a job that has not rendered
    // The point itself survives the reset and only its job is dropped, so p can still be read.
    ASSERT_EQ(curve.Reset(model), 1);
    EXPECT_EQ(p->job, nullptr);
    ASSERT_NE(curve.Snapshot(), nullptr);
    EXPECT_EQ(curve.Snapshot()->Count(), 1);
}

TEST(TimeCurve, ManyPointsAndTheLimit)
{
    CTimeCurve curve;
    // Long enough that releasing the points by recursion, one call per point, would nest 10000
    // deep in DeleteAll.
    for (int k = 0; k < 10000; ++k) {
        ASSERT_NE(curve.Append(std::make_unique<TimePoint>(k, 0, 0)), nullptr);
    }
    EXPECT_EQ(curve.PositionOf(curve.PointAt(10000)), 10000);
    EXPECT_EQ(curve.PositionOf(curve.PointAt(1)), 1);
    curve.DeleteAll();
    EXPECT_EQ(curve.Count(), 0);
}

TEST(LinearValues, ValuesCountsAndRefusals)
{
    struct Case
    {
        double min, max, quantity;
        std::vector<double> expected;
        const char* message;
    };
    // The step is (max - min) / (quantity - 1) and the number of points is the quantity rounded
    // up. For 0, 3 and 2.5 that is a step of 3 / 1.5 = 2 and 3 points: 0, 2, 4, so the last value
    // may pass max. The quantity 1e300 fits no integer type, so the limit has to be checked before
    // any conversion.
    const Case cases[] = {
        {0, 1, 5, {0, 0.25, 0.5, 0.75, 1}, nullptr},
        {0, 3, 2.5, {0, 2, 4}, nullptr},  // step 3 / 1.5, ceil(2.5) points
        {1, 0, 3, {1, 0.5, 0}, nullptr},  // min > max runs downwards
        {2, 2, 3, {2, 2, 2}, nullptr},
        {0, 1, 1.5, {}, kMsgQuantityTooSmall},
        {0, 1, 0, {}, kMsgQuantityTooSmall},
        {0, 1, -4, {}, kMsgQuantityTooSmall},
        {0, 1, 1e9, {}, kMsgQuantityTooLarge},
        {0, 1, 1e300, {}, kMsgQuantityTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quantity);
        std::vector<double> out;
        const char* message = nullptr;
        // The fourth argument is the number of points the curve already has; 0 leaves the whole
        // limit free.
        const int ok = LinearValues(c.min, c.max, c.quantity, 0, out, message);
        EXPECT_EQ(ok, c.message == nullptr ? 1 : 0);
        if (c.message != nullptr) {
            EXPECT_STREQ(message, c.message);
            EXPECT_TRUE(out.empty());
        } else {
            // Exact comparison works because the steps 0.25, 2, -0.5 and 0 have no rounding error
            // in binary.
            EXPECT_EQ(out, c.expected);
        }
    }
    std::vector<double> out;
    const char* message = nullptr;
    // Room is left for two points: three are refused as a whole and not cut down to two, while two
    // fit exactly.
    EXPECT_EQ(LinearValues(0, 1, 3, kMaxTimePoints - 2, out, message), 0);  // no room for 3
    EXPECT_EQ(LinearValues(0, 1, 2, kMaxTimePoints - 2, out, message), 1);
}

TEST(NumberFields, TypedNumbersAndIntegers)
{
    struct Case
    {
        const char* text;
        int ok;
        double value;
    };
    // Spaces around a number are allowed, but the whole rest must be a plain decimal. Hexadecimal,
    // nan and inf are refused although strtod would take them, and 1e39 is refused because it
    // exceeds single precision, whose largest value is about 3.4e38, even though a double could
    // hold it.
    const Case numbers[] = {
        {"1.5", 1, 1.5}, {" -2 ", 1, -2}, {"1e3", 1, 1000}, {"abc", 0, 0},  {"", 0, 0},
        {"   ", 0, 0},   {"1.5x", 0, 0},  {"1,5", 0, 0},    {"0x10", 0, 0}, {"nan", 0, 0},
        {"inf", 0, 0},   {"1e39", 0, 0},  {"-1e300", 0, 0},
    };
    for (const Case& c : numbers) {
        SCOPED_TRACE(c.text);
        double v = 0;
        const char* message = nullptr;
        EXPECT_EQ(ParseNumberField(c.text, v, message), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        } else {
            EXPECT_NE(message, nullptr);
        }
    }
    // 2.5 is refused rather than truncated, and 99999999999 does not fit a 32-bit int.
    const Case integers[] = {{"7", 1, 7}, {"-1", 1, -1}, {"x", 0, 0},
                             {"", 0, 0},  {"2.5", 0, 0}, {"99999999999", 0, 0}};
    for (const Case& c : integers) {
        SCOPED_TRACE(c.text);
        int v = 0;
        const char* message = nullptr;
        EXPECT_EQ(ParseIntegerField(c.text, v, message), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        } else {
            // Integer fields have one message for every kind of refusal, overflow included.
            EXPECT_STREQ(message, kMsgEnterInteger);
        }
    }
}

TEST(NumberFields, TheOtherLocalesSeparatorIsRefused)
{
    struct Case
    {
        char separator;
        const char* text;
        int ok;
    };
    // Only the given separator counts as the decimal mark. The other one is not skipped as a digit
    // group either, so "1.000,5" fails with a comma separator.
    const Case cases[] = {
        {',', "1,5", 1}, {',', "1.5", 0}, {'.', "1,5", 0}, {'.', "1.5", 1}, {',', "1.000,5", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.separator) + " " + c.text);
        double v = 0;
        const char* message = nullptr;
        // This overload takes the separator as an argument, so the result does not depend on the
        // locale the test runs under.
        EXPECT_EQ(ParseNumberField(c.text, c.separator, v, message), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, 1.5);
        } else {
            EXPECT_STREQ(message, kMsgEnterNumber);
        }
    }
}

TEST(TimePointForm, IndexAndValueChecks)
{
    // T1 and T3 are in use and T2 is not, so the form has a disabled field between two enabled
    // ones.
    const int used[3] = {1, 0, 1};
    struct Case
    {
        const char* index;
        const char* t1;
        int ok;
        const char* message;
        int focus;
    };
    // Three rows: valid indices are 1..4.
    const Case cases[] = {
        {"1", "0.5", 1, "", 0},
        {"4", "0.5", 1, "", 0},
        {"0", "0.5", 0, "Index must be in range 1..4", -1},
        {"5", "0.5", 0, "Index must be in range 1..4", -1},
        {"-1", "0.5", 0, "Index must be in range 1..4", -1},
        {"two", "0.5", 0, kMsgEnterInteger, -1},
        {"2", "half", 0, kMsgEnterNumber, 0},
        {"2", "", 0, kMsgEnterNumber, 0},
        {"2", "1e40", 0, kMsgNumberTooLarge, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.index) + " / " + c.t1);
        CTimePointForm form(true, used, 3, 4);
        form.indexText = c.index;
        form.valueText[0] = c.t1;
        // T3 is in use too, but its text is left as the constructor filled it, which must
        // therefore be acceptable as it stands.
        form.valueText[1] = "not read: T2 is not used";
        std::string message;
        // 99 is no field number, so the checks below can tell that Accept wrote a focus.
        int focus = 99;
        EXPECT_EQ(form.Accept(message, focus), c.ok);
        if (!c.ok) {
            EXPECT_EQ(message, c.message);
            // The focus names the field at fault: -1 is the index, 0 the first value.
            EXPECT_EQ(focus, c.focus);
        } else {
            EXPECT_EQ(form.values[0], 0.5);  // rounded to single precision, exact here
            EXPECT_EQ(form.values[1], 0.0);
        }
    }
    CTimePointForm modify(false, used, 3, 2);
    EXPECT_EQ(modify.Caption(), "Modification Dialog");
    EXPECT_FALSE(modify.IndexEnabled());
    // The index is fixed when modifying, so the cursor starts in the first value field.
    EXPECT_EQ(modify.FirstFocus(), 0);
    // With none of the three time variables in use the form turns into the group form, which has a
    // single value.
    const int none[3] = {0, 0, 0};
    CTimePointForm group(true, none, 0, 1);
    EXPECT_TRUE(group.GroupForm());
    EXPECT_EQ(group.ValueLabel(0), "G:=");
    EXPECT_TRUE(group.ValueEnabled(0));
    EXPECT_FALSE(group.ValueVisible(1));
    EXPECT_EQ(group.Caption(), "Insertion Dialog");
}

TEST_F(TimeCurveEditorTest, LinearAppendsOrInsertsAfterTheSelection)
{
    // Done before the editor is built, so that Linear asks for T1 alone and needs just one
    // scripted prompt.
    model.FirstObject()->paramAssign.SetKind(2, AssignConstant);  // T1 only
    CTimeCurveEditor editor = Editor();
    dialogs.prompts.push_back(Typed("0", "1", "5"));
    editor.Linear();
    EXPECT_EQ(T1s(curve), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
    ASSERT_EQ(editor.Rows().size(), 5u);
    // The number is right-aligned in ten characters: nine spaces and the digit. Values are shown
    // with three decimals.
    EXPECT_EQ(editor.Rows()[4].text[0], "         5");
    EXPECT_EQ(editor.Rows()[1].text[1], "0.250");

    // Row 2 selected: the five new points become rows 3 to 7, the former third row is row 8.
    TimePoint* formerThird = curve.PointAt(3);
    // Rows count from 0, so this selects the second point, at curve position 2.
    editor.SetSelected(1, true);
    dialogs.prompts.push_back(Typed("10", "14", "5"));
    // The step is (14 - 10) / 4 = 1.
    editor.Linear();
    EXPECT_EQ(T1s(curve), (std::vector<double>{0, 0.25, 10, 11, 12, 13, 14, 0.5, 0.75, 1}));
    // Five points went in before it: 3 + 5 = 8, which is row 7 counted from 0.
    EXPECT_EQ(curve.PositionOf(formerThird), 8);
    EXPECT_EQ(editor.Rows()[7].point, formerThird);
    EXPECT_EQ(editor.Rows()[7].text[0], "         8");
    EXPECT_TRUE(messenger.messages.empty());
}

TEST_F(TimeCurveEditorTest, LinearAsksEachUsedVariableAndTheQuantityOnce)
{
    CTimeCurveEditor editor = Editor();
    // One prompt for each variable in use, T1 and then T3; T2 is skipped.
    dialogs.prompts.push_back(Typed("0", "3", "2.5"));
    dialogs.prompts.push_back(Typed("1", "2", "ignored"));
    editor.Linear();
    ASSERT_EQ(dialogs.promptsSeen.size(), 2u);
    EXPECT_EQ(dialogs.promptsSeen[0].Caption(), "T1");
    EXPECT_TRUE(dialogs.promptsSeen[0].Enabled(2));
    EXPECT_EQ(dialogs.promptsSeen[1].Caption(), "T3");
    EXPECT_FALSE(dialogs.promptsSeen[1].Enabled(2));
    // The second prompt shows the quantity typed in the first, so all variables give the same
    // number of points.
    EXPECT_EQ(dialogs.promptsSeen[1].values[2], 2.5);
    ASSERT_EQ(curve.Count(), 3);
    EXPECT_EQ(T1s(curve), (std::vector<double>{0, 2, 4}));
    // T3 has its own step, (2 - 1) / 1.5, taken twice: about 2.333, past the maximum of 2 just as
    // T1 passes 3.
    EXPECT_DOUBLE_EQ(curve.PointAt(3)->t3, 1 + 2 / 1.5);
    for (const auto& row : editor.Rows()) {
        EXPECT_EQ(row.text[2], "");  // T2 is not used: its column stays empty
        EXPECT_EQ(row.point->t2, 0.0);
    }
}

TEST_F(TimeCurveEditorTest, LinearRefusesSmallAndHugeQuantities)
{
    struct Case
    {
        const char* quantity;
        const char* message;
    };
    const Case cases[] = {{"1.5", kMsgQuantityTooSmall}, {"1e9", kMsgQuantityTooLarge}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quantity);
        messenger.messages.clear();
        CTimeCurveEditor editor = Editor();
        dialogs.prompts.push_back(Typed("0", "1", c.quantity));
        // This answers T3's prompt, where the quantity is disabled, so the empty text is never
        // typed.
        dialogs.prompts.push_back(Typed("0", "1", ""));
        editor.Linear();
        EXPECT_EQ(curve.Count(), 0);
        ASSERT_EQ(messenger.messages.size(), 1u);
        EXPECT_EQ(messenger.messages[0].text, c.message);
        EXPECT_EQ(messenger.messages[0].caption, kMsgQuantityCaption);
        EXPECT_EQ(messenger.messages[0].icon, MsgIcon::kError);
    }
    // A cancelled prompt keeps its presets: quantity 0 is refused too.
    CTimeCurveEditor editor = Editor();
    // No script is left, so both prompts are cancelled. That does not abort Linear: it goes on
    // with the presets.
    editor.Linear();
    EXPECT_EQ(curve.Count(), 0);
    EXPECT_EQ(messenger.messages.back().text, kMsgQuantityTooSmall);
}

TEST_F(TimeCurveEditorTest, ModifyStartsFromTheShownText)
{
    model.FirstObject()->paramAssign.SetKind(2, AssignConstant);
    CTimeCurveEditor editor = Editor();
    dialogs.prompts.push_back(Typed("0", "1", "4"));  // 0, 1/3, 2/3, 1
    editor.Linear();
    editor.SetSelected(1, true);
    // The form is filled from the three-decimal text in the list, not from the stored 1/3.
    dialogs.points.push_back([](CTimePointForm& form) {
        EXPECT_EQ(form.valueText[0], "0.333");
        EXPECT_FALSE(form.IndexEnabled());
        EXPECT_EQ(form.index, 2);
        std::string message;
        int focus = 0;
        return form.Accept(message, focus) == 1;  // only OK
    });
    editor.Modify();
    // Pressing OK with nothing edited therefore changes the point from 1/3 to 0.333. It also
    // passes through single precision, so the expected value is the float widened to double and
    // not the double 0.333.
    EXPECT_EQ(curve.PointAt(2)->t1, static_cast<double>(0.333f));
    EXPECT_EQ(editor.Rows()[1].text[1], "0.333");
}

TEST_F(TimeCurveEditorTest, InsertRemoveAndClearAll)
{
    CTimeCurveEditor editor = Editor();
    // Each script edits only the first value and leaves the index as proposed, so the points are
    // appended in turn.
    for (const char* value : {"1", "2", "3"}) {
        dialogs.points.push_back([value](CTimePointForm& form) {
            form.valueText[0] = value;
            std::string message;
            int focus = 0;
            return form.Accept(message, focus) == 1;
        });
        editor.Insert();
    }
    EXPECT_EQ(T1s(curve), (std::vector<double>{1, 2, 3}));
    // Two points exist when the third form opens, so it proposes 2 + 1 = 3.
    EXPECT_EQ(dialogs.pointFormsSeen[2].index, 3);  // nothing selected: count + 1

    CTimeCurveEditor::Buttons b = editor.ButtonStates();
    // Remove and Modify need a selected row, and the inserts above leave none; Clear All needs
    // only a point.
    EXPECT_FALSE(b.remove);
    EXPECT_FALSE(b.modify);
    EXPECT_TRUE(b.clearAll);
    EXPECT_FALSE(b.estimateVisible);

    // Removing the point chosen as the single frame makes animations fall back to the first.
    curve.SetSelected(curve.PointAt(2));
    editor.SetSelected(1, true);
    EXPECT_TRUE(editor.ButtonStates().modify);
    // One scripted answer covers the first Remove. The second finds the script used up and gets
    // the messenger's default, Yes.
    messenger.script = {kAnswerNo};
    editor.Remove();
    EXPECT_EQ(curve.Count(), 3);
    editor.Remove();  // Yes
    EXPECT_EQ(messenger.messages.back().text, kMsgDeleteSelected);
    EXPECT_EQ(messenger.messages.back().buttons, MsgButtons::kYesNo);
    EXPECT_EQ(T1s(curve), (std::vector<double>{1, 3}));
    EXPECT_EQ(curve.CurrentPoint(), curve.Head());
    // The rows are numbered again after a removal: the former third point now shows 2.
    EXPECT_EQ(editor.Rows()[1].text[0], "         2");

    // Clear All answered No keeps every point but forgets the chosen single frame.
    curve.SetSelected(curve.PointAt(2));
    messenger.script = {kAnswerNo};
    editor.ClearAll();
    EXPECT_EQ(curve.Count(), 2);
    EXPECT_EQ(curve.Selected(), nullptr);
    EXPECT_EQ(editor.Rows().size(), 2u);
    editor.ClearAll();
    EXPECT_EQ(curve.Count(), 0);
    EXPECT_TRUE(editor.Rows().empty());
    EXPECT_FALSE(editor.ButtonStates().clearAll);
}

TEST_F(TimeCurveEditorTest, GroupModeEditsTheFirstObjectsValues)
{
    CModelObject* first = model.FirstObject();
    // Set before the editor is built; the values then live in the object's groupValues and the
    // time curve is not used.
    first->valueAssign.SetKind(0, AssignGroup);
    CTimeCurveEditor editor = Editor(0);
    EXPECT_EQ(editor.Caption(), "Group Define");
    EXPECT_EQ(editor.ListLabel(), "Group vars values:");
    EXPECT_TRUE(editor.ButtonStates().estimateVisible);
    dialogs.prompts.push_back(Typed("0", "1", "3"));
    editor.Linear();
    // The step is 1 / 2, since three values make two intervals.
    EXPECT_EQ(first->groupValues, (std::vector<double>{0, 0.5, 1}));
    ASSERT_EQ(dialogs.promptsSeen.size(), 1u);
    EXPECT_EQ(dialogs.promptsSeen[0].Caption(), "G");

    editor.SetSelected(0, true);
    // The form's index counts from 1: 2 puts the 7 behind the selected first value and in front of
    // 0.5.
    dialogs.points.push_back([](CTimePointForm& form) {
        EXPECT_TRUE(form.GroupForm() || form.ValueEnabled(0));
        form.valueText[0] = "7";
        form.indexText = "2";
        std::string message;
        int focus = 0;
        return form.Accept(message, focus) == 1;
    });
    editor.Insert();  // proposed 2, after the selection
    EXPECT_EQ(first->groupValues, (std::vector<double>{0, 7, 0.5, 1}));
    // The first row is the selected one here, so the 0 goes and not the 7 just inserted.
    editor.Remove();
    EXPECT_EQ(first->groupValues, (std::vector<double>{7, 0.5, 1}));
}

TEST(GroupValues, ListOperations)
{
    std::vector<double> v{1, 2};
    // These functions count from 0. With two values an insert is valid at 0, 1 and 2, where 2
    // appends; 3 and -1 leave the list unchanged.
    EXPECT_EQ(InsertGroupValue(v, 3, 9), 0);
    EXPECT_EQ(InsertGroupValue(v, -1, 9), 0);
    EXPECT_EQ(InsertGroupValue(v, 2, 3), 1);
    // Index 5 lies past the three values, so indexes 3 and 4 are filled with 0 before the 6 is
    // written.
    EXPECT_EQ(ModifyGroupValue(v, 5, 6), 1);  // grows to six values first
    EXPECT_EQ(v, (std::vector<double>{1, 2, 3, 0, 0, 6}));
    EXPECT_EQ(ModifyGroupValue(v, -1, 6), 0);
    // Removing does not grow the list: with six values the last valid index is 5.
    EXPECT_EQ(RemoveGroupValue(v, 6), 0);
    EXPECT_EQ(RemoveGroupValue(v, 0), 1);
    EXPECT_EQ(v, (std::vector<double>{2, 3, 0, 0, 6}));
}

TEST(EstimateF, SamplesTheFreePlane)
{
    CModel model;
    CompiledObjectPtr f = test::Compile("f(x[2], a[0]) { f = x[1] + 2 * x[2]; }", "f");
    CModelObject* object = model.AddCompiledObject("f", "f.qv", *f);
    ASSERT_NE(object, nullptr);
    // Four lines over 0..4 and two over 0..2 make both steps 1. The largest sample is 3 + 2 * 1 =
    // 5; with the upper bounds included it would be 4 + 2 * 2 = 8.
    object->gridLines[0] = 4;
    object->gridLines[1] = 2;
    model.defaultSpace = CSpaceBox{0, 0, 0, 4, 2, 1};
    double fmin = 0, fmax = 0;
    std::string text;
    ASSERT_EQ(EstimateFunctionRange(model, nullptr, fmin, fmax, text), 1);
    // u = 0, 1, 2, 3 and v = 0, 1: the upper bounds themselves are not reached.
    EXPECT_EQ(fmin, 0.0);
    EXPECT_EQ(fmax, 5.0);
    EXPECT_EQ(text, "Fmin=0 ; Fmax=5");

    CModel solid;
    AddTimedObject(solid, false, false);
    // A function of three free variables has no plane to sample. The text then carries the reason
    // instead of the range.
    EXPECT_EQ(EstimateFunctionRange(solid, nullptr, fmin, fmax, text), 0);
    EXPECT_EQ(text, kMsgEstimateNoPlane);
}

TEST(FrameSelect, ChoiceRangeAndApply)
{
    CTimeCurve curve;
    for (int k = 0; k < 5; ++k) {
        curve.Append(std::make_unique<TimePoint>(k, 0, 0));
    }
    // The dialog opens on the curve's selected point and shows its position, 4.
    curve.SetSelected(curve.PointAt(4));
    CFrameSelectForm form(curve);
    EXPECT_EQ(form.chosen, 4);
    EXPECT_TRUE(form.single);
    EXPECT_EQ(form.OfLabel(), "of 5");
    // Numbers out of range and text that is no number get the same message, which names the valid
    // range.
    for (const char* bad : {"0", "6", "x", ""}) {
        SCOPED_TRACE(bad);
        form.frameText = bad;
        std::string message;
        EXPECT_EQ(form.Accept(message), 0);
        EXPECT_EQ(message, "Frame number must be in range 1..5");
    }
    form.frameText = "2";
    std::string message;
    ASSERT_EQ(form.Accept(message), 1);
    // Accept only checks the entry and keeps it in the form; the curve changes here, so Apply
    // belongs after a successful Accept.
    form.Apply(curve);
    EXPECT_EQ(curve.Selected(), curve.PointAt(2));
    EXPECT_EQ(curve.AllFrames(), 0);
    form.single = false;
    // The frame number is not read while all frames are chosen, so text that is no number does no
    // harm.
    form.frameText = "junk";
    EXPECT_EQ(form.Accept(message), 1);  // all frames: accepted at once
    form.Apply(curve);
    EXPECT_EQ(curve.AllFrames(), 1);
}

}  // namespace
}  // namespace quarvel
