// The settings dialogs' rules without a window: every check at its bound and one past it, the
// window choice, the write-back of the object pages into clones, and what typed rubbish reads as.
#include <gtest/gtest.h>
#include <string>

#include "lang/evaluator.h"
#include "model/settings_edit.h"
#include "model/settings_object_props.h"
#include "polygonizer/polygonizer.h"
#include "tests/model/model_fixture.h"

namespace quarvel {
namespace {

// Tests the rules behind the settings dialogs on plain form objects: a test loads a form,
// overwrites its text fields as typing would, and then accepts or stores it. The image size, model
// space and camera forms check in Accept, which returns 1, or 0 with a message and the index of
// the field to focus, and Store then writes the model. EPS and ALPHA are set by Accept itself,
// after a question. The object pages go through an editor over clones: leaving a page or an object
// saves it into its clone, and Apply alone changes the model.
static_assert(kMaxGridLines == kPolygonizerMaxCount,
              "the grid page refuses exactly the counts the polygonizer refuses");

// About 7.8e299, which is finite as a double but far past the largest float, near 3.4e38. A
// finiteness check made before narrowing to float would let it through.
const std::string k300Digits(300, '7');

// EPS and ALPHA are the interpreter's process-wide values: every test puts them back.
class EpsAlphaFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_eps = GetEps();
        m_alpha = GetAlpha();
    }
    // Runs even when an ASSERT ends the test early, so a failed case does not leak its EPS or
    // ALPHA into later tests.
    void TearDown() override
    {
        SetEps(m_eps);
        SetAlpha(m_alpha);
    }

private:
    float m_eps = 0, m_alpha = 0;
};

TEST_F(EpsAlphaFormTest, RangesAtTheirBoundsAndRubbishReadAsAtof)
{
    struct Case
    {
        const char* name;
        std::string eps, alpha;
        int closes;
        const char* error;  // nullptr: no error message
        // Compared only when an error is expected: 0 is the EPS edit, 1 the ALPHA edit.
        int focus;
    };
    // EPS has open ends at 0 and 1, while ALPHA accepts both -1 and 1. Reading stops at the first
    // character that does not fit, so "abc" and an empty text give 0, and "0,5" gives 0 where the
    // separator is a point. All of these fail the EPS range. A nan is refused as well, although it
    // compares false with either bound.
    const Case cases[] = {
        {"smallest eps", "1e-6", "0", 1, nullptr, 0},
        {"alpha -1", "0.5", "-1", 1, nullptr, 0},
        {"alpha 1", "0.5", "1", 1, nullptr, 0},
        {"eps 0", "0", "0", 0, kMsgEpsRange, 0},
        {"eps 1", "1", "0", 0, kMsgEpsRange, 0},
        {"alpha -1.01", "0.5", "-1.01", 0, kMsgAlphaRange, 1},
        {"letters read 0", "abc", "0", 0, kMsgEpsRange, 0},
        {"empty reads 0", "", "0", 0, kMsgEpsRange, 0},
        {"1e999 is infinite", "1e999", "0", 0, kMsgEpsRange, 0},
        {"nan", "nan", "0", 0, kMsgEpsRange, 0},
        {"nan alpha", "0.5", "nan", 0, kMsgAlphaRange, 1},
        {"comma in a point locale reads 0", "0,5", "0", 0, kMsgEpsRange, 0},
        {"300 digits", k300Digits, "0", 0, kMsgEpsRange, 0},
        {"300 digit alpha", "0.5", k300Digits, 0, kMsgAlphaRange, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Known starting values, so that a refused case can show what was left unchanged.
        ASSERT_EQ(SetEps(0.25f), 1);
        ASSERT_EQ(SetAlpha(0.0f), 1);
        CEpsAlphaForm form('.');
        form.epsText = c.eps;
        form.alphaText = c.alpha;
        // No answer is scripted, and the question then counts as answered with Yes.
        RecordingMessenger msg;
        int focus = -2;
        EXPECT_EQ(form.Accept(msg, focus), c.closes);
        ASSERT_FALSE(msg.messages.empty());
        // The question comes before the range checks, so an error is the second message, not the
        // first.
        EXPECT_EQ(msg.messages[0].buttons, MsgButtons::kYesNo);
        if (c.error == nullptr) {
            EXPECT_EQ(msg.messages.size(), 1u);
            // The expected value goes through the same reader, so the floats can be compared
            // exactly.
            EXPECT_EQ(GetEps(), TextToFloat(c.eps, '.'));
            EXPECT_EQ(GetAlpha(), TextToFloat(c.alpha, '.'));
        } else {
            ASSERT_EQ(msg.messages.size(), 2u);
            EXPECT_EQ(msg.messages[1].text, c.error);
            EXPECT_EQ(msg.messages[1].icon, MsgIcon::kError);
            EXPECT_EQ(focus, c.focus);
            EXPECT_TRUE(std::isfinite(GetEps()));
            // A refused ALPHA leaves the EPS that passed before it.
            EXPECT_EQ(GetEps(), c.focus == 1 ? 0.5f : 0.25f);
            EXPECT_EQ(GetAlpha(), 0.0f);
        }
    }
}

TEST_F(EpsAlphaFormTest, QuestionShowsBothNumbersAndNoKeepsEverything)
{
    ASSERT_EQ(SetEps(0.25f), 1);
    // Built after SetEps, so it loads 0.25 and shows it with the comma it was given.
    CEpsAlphaForm form(',');
    EXPECT_EQ(form.epsText, "0,25");
    form.epsText = "0,125";
    form.alphaText = "-1";
    RecordingMessenger msg;
    // One answer for one question: the first Accept uses it up, and the second gets the default
    // Yes.
    msg.script = {kAnswerNo};
    int focus = 0;
    EXPECT_EQ(form.Accept(msg, focus), 0);
    ASSERT_EQ(msg.messages.size(), 1u);
    // The question shows the numbers as read, not the typed text: "-1" appears as -1,0.
    EXPECT_EQ(msg.messages[0].text, "Are the values below correct:\nEPS = 0,125;\nALPHA = -1,0?");
    EXPECT_EQ(msg.messages[0].icon, MsgIcon::kQuestion);
    // A No is not an error in either edit, so no field is named.
    EXPECT_EQ(focus, -1);
    EXPECT_EQ(GetEps(), 0.25f);

    EXPECT_EQ(form.Accept(msg, focus), 1);  // Yes this time
    EXPECT_EQ(GetEps(), 0.125f);
    EXPECT_EQ(GetAlpha(), -1.0f);
}

TEST(ImageSizeFormTest, BoundsWidthFirstAndRubbish)
{
    struct Case
    {
        const char* name;
        std::string width, height;
        // An empty string marks an accepted case, and the loop tests its first character to get
        // the expected result.
        const char* message;  // "" when accepted
        int focus;
    };
    const char* kH = "Horizontal must be in range 20 .. 1600.";
    const char* kV = "Vertical must be in range 15 .. 1200.";
    // Sizes are read as whole numbers up to the first character that is not a digit: "20.9" gives
    // 20, "15,7" gives 15, "1e999" gives 1 and "nan" gives 0. The 300-digit texts must be refused
    // too, and not wrap round into the valid range.
    const Case cases[] = {
        {"smallest", "20", "15", "", 0},
        {"largest", "1600", "1200", "", 0},
        {"width 19", "19", "15", kH, 0},
        {"width 1601", "1601", "15", kH, 0},
        {"height 14", "20", "14", kV, 1},
        {"height 1201", "20", "1201", kV, 1},
        {"both wrong: width first", "19", "1201", kH, 0},
        {"letters", "abc", "15", kH, 0},
        {"empty", "20", "", kV, 1},
        {"1e999 reads 1", "1e999", "15", kH, 0},
        {"nan reads 0", "20", "nan", kV, 1},
        {"decimals cut", "20.9", "15,7", "", 0},
        {"300 digits", k300Digits, "15", kH, 0},
        {"minus 300 digits", "-" + k300Digits, "15", kH, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CModel model;
        // Opened for the polygonized window, so Store writes polygonizeImageSize.
        CImageSizeForm form(model, kWindowPolygonization);
        form.widthText = c.width;
        form.heightText = c.height;
        std::string message;
        int focus = -1;
        const int ok = form.Accept(message, focus);
        EXPECT_EQ(ok, *c.message == '\0');
        if (ok) {
            form.Store(model);
            EXPECT_EQ(model.polygonizeImageSize.width, TextToInt(c.width));
            EXPECT_EQ(model.polygonizeImageSize.height, TextToInt(c.height));
        } else {
            EXPECT_EQ(message, c.message);
            EXPECT_EQ(focus, c.focus);
        }
    }
}

TEST(ImageSizeFormTest, TheChosenWindowAloneDecidesWhatIsWritten)
{
    struct Case
    {
        // The opener decides which size is loaded and what the caption says. The chosen window
        // decides which sizes Store writes.
        SettingsWindow opener, chosen;
        bool poly, ray;
    };
    const Case cases[] = {
        {kWindowRaytracing, kWindowPolygonization, true, false},
        {kWindowPolygonization, kWindowRaytracing, false, true},
        {kWindowRaytracing, kWindowBoth, true, true},
        {kWindowRaytracing, kWindowRaytracing, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.opener << " " << c.chosen);
        CModel model;
        // Differs from the polygonized width of 320 that a new model has, so the loaded text shows
        // which window it came from.
        model.raytraceImageSize = {640, 480};
        CImageSizeForm form(model, c.opener);
        EXPECT_EQ(form.window, c.opener);
        EXPECT_EQ(form.widthText, c.opener == kWindowRaytracing ? "640" : "320");
        EXPECT_EQ(form.Caption(), c.opener == kWindowRaytracing ? "Raytraced image size"
                                                                : "Polygonized image size");
        form.window = c.chosen;
        form.widthText = "100";
        form.heightText = "50";
        std::string message;
        int focus = 0;
        ASSERT_EQ(form.Accept(message, focus), 1);
        form.Store(model);
        // Where the flag is false the size must not be 100 x 50, which shows that the window not
        // chosen kept its own.
        EXPECT_EQ(model.polygonizeImageSize == (CImageSize{100, 50}), c.poly);
        EXPECT_EQ(model.raytraceImageSize == (CImageSize{100, 50}), c.ray);
    }
}

TEST(ModelSpaceFormTest, StoredAsTypedInTheLocaleSeparatorButNeverInfinite)
{
    CModel model;
    model.defaultSpace.xmax = 2.5f;
    CModelSpaceForm form(model, ',');
    // The fields run in min and max pairs: xmin, xmax, ymin, ymax, zmin, zmax.
    EXPECT_EQ(form.text[0], "-10,0");
    EXPECT_EQ(form.text[1], "2,5");

    // With a comma as separator "2.5" stops at the point and reads 2. Letters and an empty text
    // read 0 and are stored, because this form refuses only values that are not finite.
    form.text = {"5", "-5", "2.5", "abc", "", "0,75"};  // a point is no separator here
    std::string message;
    int focus = -1;
    ASSERT_EQ(form.Accept(message, focus), 1);
    form.Store(model);
    EXPECT_EQ(model.defaultSpace.xmin, 5.0f);  // above its maximum: stored all the same
    EXPECT_EQ(model.defaultSpace.xmax, -5.0f);
    EXPECT_EQ(model.defaultSpace.ymin, 2.0f);
    EXPECT_EQ(model.defaultSpace.ymax, 0.0f);
    EXPECT_EQ(model.defaultSpace.zmin, 0.0f);
    EXPECT_EQ(model.defaultSpace.zmax, 0.75f);

    for (const std::string& bad :
         {std::string("1e999"), std::string("nan"), k300Digits, std::string("-inf")}) {
        SCOPED_TRACE(bad);
        // A new form for each text, so field 3 is the only bad one and the focus has to name it.
        CModelSpaceForm again(model, '.');
        again.text[3] = bad;
        EXPECT_EQ(again.Accept(message, focus), 0);
        EXPECT_EQ(message, kMsgNotFinite);
        EXPECT_EQ(focus, 3);
    }
}

TEST(CameraFormTest, DistanceAndCollinearityAtTheirBounds)
{
    struct Case
    {
        const char* name;
        // Camera position in 0 to 2, look-at point in 3 to 5, sky vector in 6 to 8.
        std::array<std::string, 9> text;
        int closes;
        // A bad distance points at field 0 and a bad sky vector at field 6. A number that is not
        // finite points at its own field, such as 4 for the nan.
        int focus;
    };
    // The distance may be 1 to 100, ends included. The sky must not lie along the view in either
    // direction: (0.2031, 0, 1) against a view along z has cosine 1 / sqrt(1.0412) = 0.98 and
    // passes, while (0.1005, 0, 1) gives 0.995 and fails. A zero sky has no direction and is
    // refused. Squaring 3e38 overflows a float, so the huge sky also checks that the cosine is
    // worked out without that overflow.
    const Case cases[] = {
        {"default", {"10", "10", "10", "0", "0", "0", "0", "1", "0"}, 1, 0},
        {"distance 1", {"1", "0", "0", "0", "0", "0", "0", "1", "0"}, 1, 0},
        {"distance 100", {"0", "0", "100", "0", "0", "0", "0", "1", "0"}, 1, 0},
        {"distance 0.5", {"0", "0", "0.5", "0", "0", "0", "0", "1", "0"}, 0, 0},
        {"distance 100.01", {"0", "0", "100.01", "0", "0", "0", "0", "1", "0"}, 0, 0},
        {"sky along the view", {"10", "10", "10", "0", "0", "0", "1", "1", "1"}, 0, 6},
        {"sky against the view", {"0", "0", "5", "0", "0", "0", "0", "0", "-3"}, 0, 6},
        {"zero sky", {"0", "0", "5", "0", "0", "0", "0", "0", "0"}, 0, 6},
        // A cosine of 0.98 is 0.02 from 1 and passes; 0.995 lies within 0.01 of 1.
        {"cosine 0.98", {"0", "0", "5", "0", "0", "0", "0.2031", "0", "1"}, 1, 0},
        {"cosine 0.995", {"0", "0", "5", "0", "0", "0", "0.1005", "0", "1"}, 0, 6},
        {"position 1e999", {"1e999", "0", "5", "0", "0", "0", "0", "1", "0"}, 0, 0},
        {"nan look-at", {"0", "0", "5", "0", "nan", "0", "0", "1", "0"}, 0, 4},
        {"300 digit sky", {"0", "0", "5", "0", "0", "0", k300Digits, "1", "0"}, 0, 6},
        {"huge but finite sky", {"0", "0", "5", "0", "0", "0", "3e38", "3e38", "0"}, 1, 0},
        {"letters read 0: distance 0", {"a", "b", "c", "0", "0", "0", "0", "1", "0"}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CModel model;
        CCameraForm form(model, '.');
        form.text = c.text;
        std::string message;
        int focus = -1;
        EXPECT_EQ(form.Accept(message, focus), c.closes);
        if (c.closes) {
            form.Store(model);
            EXPECT_EQ(model.cameraPosition[2], TextToFloat(c.text[2], '.'));
            EXPECT_EQ(model.skyVector[0], TextToFloat(c.text[6], '.'));
        } else {
            EXPECT_EQ(focus, c.focus) << message;
            // A new model's camera stands at x = 10, so this value shows that the refusal left the
            // model alone.
            EXPECT_EQ(model.cameraPosition[0], 10.0f);  // nothing stored
        }
    }
}

TEST(CameraFormTest, MessagesUseTheLocaleSeparator)
{
    CModel model;
    CCameraForm form(model, ',');
    EXPECT_EQ(form.text[0], "10,0");
    form.text[0] = form.text[1] = form.text[2] = "0";
    // The camera is at the origin, so the look-at point is 0.5 away, below the minimum of 1.
    form.text[5] = "0,5";
    std::string message;
    int focus = -1;
    EXPECT_EQ(form.Accept(message, focus), 0);
    EXPECT_EQ(message,
              "Distance between Look At Point and Camera Position must be in range: 1,000 .. "
              "100,000");
    // Moves the look-at point to a distance of 5, which passes. The sky (0, 0, 2.5) then lies
    // along the view, and the second check refuses it.
    form.text[5] = "5";
    form.text[6] = "0";
    form.text[7] = "0";
    form.text[8] = "2,5";
    EXPECT_EQ(form.Accept(message, focus), 0);
    EXPECT_EQ(message, kMsgCameraCollinear);
    EXPECT_EQ(focus, CCameraForm::kSkyX);
}

TEST(RenderQualityFormTest, LoadingStoringAndTheShadingRule)
{
    CModel model;
    // A kind without a button of its own. The form shows it as points.
    model.surfaceKind = 7;
    model.flatShading = 3;  // anything but 1 shows Gouraud
    model.lightingOn = 0;
    CRenderQualityForm form = CRenderQualityForm::From(model);
    EXPECT_EQ(form.surface, CRenderQualityForm::kPoints);
    EXPECT_TRUE(form.gouraud);
    // Shading can be chosen only with lighting on, so switching lighting on in the form is enough
    // to enable it.
    EXPECT_FALSE(form.ShadingEnabled());
    EXPECT_FALSE(form.GouraudEnabled());
    form.lighting = true;
    EXPECT_TRUE(form.ShadingEnabled());

    // With no surface chosen, Store leaves surfaceKind alone, so the unknown 7 survives while the
    // other settings are written.
    form.surface = CRenderQualityForm::kNoSurface;
    form.gouraud = false;
    form.dithering = true;
    form.Store(model);
    EXPECT_EQ(model.surfaceKind, 7);  // no button: unchanged
    EXPECT_EQ(model.flatShading, 1);
    EXPECT_EQ(model.lightingOn, 1);
    EXPECT_EQ(model.ditheringOn, 1);
    // A chosen button does replace the 7.
    form.surface = CRenderQualityForm::kWireframe;
    form.Store(model);
    EXPECT_EQ(model.surfaceKind, 1);
}

TEST(BackgroundColorFormTest, OpenerColourAndChosenWindows)
{
    CModel model;
    model.raytraceBackground = {1, 2, 3};
    // The colour comes from the window that opened the dialog, and that window is also the first
    // choice for writing.
    CBackgroundColorForm form = CBackgroundColorForm::From(model, kWindowRaytracing);
    EXPECT_EQ(form.color, (CRgbColor{1, 2, 3}));
    EXPECT_EQ(form.window, kWindowRaytracing);
    form.color = {200, 0, 0};
    form.window = kWindowBoth;
    EXPECT_EQ(form.Store(model), 1);
    EXPECT_EQ(model.polygonizeBackground, (CRgbColor{200, 0, 0}));
    EXPECT_EQ(model.raytraceBackground, (CRgbColor{200, 0, 0}));
    // One past the top of a colour channel, 255. Store returns 0 and the earlier colour stays.
    form.color = {256, 0, 0};
    EXPECT_EQ(form.Store(model), 0);
    EXPECT_EQ(model.polygonizeBackground, (CRgbColor{200, 0, 0}));
}

TEST(ModelOptionsFormTest, BothOptionsRoundTrip)
{
    CModel model;
    CModelOptionsForm form = CModelOptionsForm::From(model);
    EXPECT_TRUE(form.autoAddModel);
    form.autoAddModel = false;
    form.Store(model);
    // Only the changed option is switched off, and the other keeps its starting value of 1.
    EXPECT_EQ(model.autoAddModel, 0);
    EXPECT_EQ(model.autoEstimate2D, 1);
}

// --- Objects rendering properties ---

class RenderPropsEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"cone", "Ball", "apple"}) {
            // The temporary function lives until the end of the full expression, so the reference
            // passed stays valid during the call. A failed ASSERT in SetUp also keeps the test
            // body from running.
            ASSERT_NE(model.AddCompiledObject(name, "", *test::MakeFunction(name, 3, 0)), nullptr);
        }
        // cone is first in the model's list but last by name, so the two orders cannot be
        // confused.
        model.currentObject = model.FindObject("cone");
    }
    // The page saved by switching to another page; its message.
    std::string SaveBySwitch(CObjectRenderPropsEditor& editor, int& ok)
    {
        std::string message;
        // The target differs from the current page in either case, so the page is really left and
        // therefore saved. ok receives the result of that save.
        ok =
            editor.SelectPage(editor.Page() == kPageAccuracy ? kPageGrids : kPageAccuracy, message);
        return message;
    }

    CModel model;
};

TEST_F(RenderPropsEditorTest, SortedNamesCurrentObjectSelectedAndNothingLiveUntilApply)
{
    CObjectRenderPropsEditor editor(model, kPageGrids);
    ASSERT_TRUE(editor.Valid());
    // Sorted without regard to case. By character code "Ball" would come before "apple".
    EXPECT_EQ(editor.Names(), (std::vector<std::string>{"apple", "Ball", "cone"}));
    EXPECT_EQ(editor.SelectedRow(), 2);
    EXPECT_EQ(editor.fields.grid[0], "25");

    editor.fields.grid = {"2", "2", "2"};
    std::string message;
    // Row numbers refer to the sorted names, so 0 is apple, not the model's first object.
    EXPECT_EQ(editor.SelectObject(0, message), 1);  // saves cone, opens apple
    EXPECT_EQ(editor.Selected()->name, "apple");
    EXPECT_EQ(model.FindObject("cone")->gridLines[0], 25);  // the live model is untouched

    // Copies the clones back and makes the selected object, apple, the current one.
    ASSERT_EQ(editor.Apply(model), 1);
    EXPECT_EQ(model.FindObject("cone")->gridLines[0], 2);
    EXPECT_EQ(model.objects[0]->name, "cone");  // list order kept
    EXPECT_EQ(model.currentObject, model.FindObject("apple"));

    // Without objects there is nothing to edit, and the editor reports itself as not valid.
    CModel empty;
    EXPECT_FALSE(CObjectRenderPropsEditor(empty, kPageGrids).Valid());
    model.currentObject = nullptr;
    EXPECT_EQ(CObjectRenderPropsEditor(model, 99).SelectedRow(), 0);  // first name; page 0
    EXPECT_EQ(CObjectRenderPropsEditor(model, 99).Page(), kPageBoundingBox);
}

TEST_F(RenderPropsEditorTest, GridCountsBetweenTwoAndThePolygonizerLimit)
{
    struct Case
    {
        const char* name;
        std::array<std::string, 3> grid;
        const char* message;  // "" when stored
    };
    // Both texts are derived from the limit, so the cases follow it if it changes.
    const std::string max = std::to_string(kMaxGridLines);
    const std::string pastMax = std::to_string(kMaxGridLines + 1);
    // Counts are read as whole numbers like the image sizes: "2.9" gives 2 and "3,5" gives 3, both
    // accepted, while "1e999" gives 1 and is too few. The 300-digit text has to be too many, not a
    // wrapped small or negative number.
    const Case cases[] = {
        {"two each", {"2", "2", "2"}, ""},
        {"one", {"1", "25", "25"}, kMsgGridTooFew},
        {"limit", {"25", max, "25"}, ""},
        {"past the limit", {"25", "25", pastMax}, kMsgGridTooMany},
        {"letters", {"abc", "25", "25"}, kMsgGridTooFew},
        {"empty", {"25", "", "25"}, kMsgGridTooFew},
        {"1e999 reads 1", {"1e999", "25", "25"}, kMsgGridTooFew},
        {"negative", {"-5", "25", "25"}, kMsgGridTooFew},
        {"300 digits", {"25", k300Digits, "25"}, kMsgGridTooMany},
        {"decimals cut", {"2.9", "3,5", "4"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh editor each time, so its clones start from the untouched model with 25 lines
        // each way.
        CObjectRenderPropsEditor editor(model, kPageGrids);
        editor.fields.grid = c.grid;
        int ok = 0;
        const std::string message = SaveBySwitch(editor, ok);
        // The clones keep the model's order, not the sorted one, so index 0 is cone, the selected
        // object.
        const CModelObject& cone = *editor.Clones()[0];
        EXPECT_EQ(ok, *c.message == '\0');
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(editor.Page(), kPageAccuracy);  // switched all the same
        for (int i = 0; i < 3; ++i) {
            // A refused page leaves the clone's starting counts of 25.
            EXPECT_EQ(cone.gridLines[i], ok ? TextToInt(c.grid[i]) : 25);
        }
    }
}

TEST_F(RenderPropsEditorTest, SkippingSpaceIsStoredWithValidGridsOnly)
{
    std::string message;
    {
        CObjectRenderPropsEditor editor(model, kPageGrids);
        EXPECT_TRUE(editor.fields.prune);  // objects start with it on
        editor.fields.prune = false;
        editor.fields.grid = {"1", "25", "25"};  // refused: nothing of the page is stored
        // Finish saves the open page without moving to another one, and returns 0 when that page
        // is refused.
        EXPECT_EQ(editor.Finish(message), 0);
        EXPECT_EQ(editor.Clones()[0]->prunePolygonize, 1);
    }
    // The first editor was dropped without Apply, so this one starts from the same unchanged
    // model.
    CObjectRenderPropsEditor editor(model, kPageGrids);
    editor.fields.prune = false;
    editor.fields.grid = {"30", "25", "25"};
    ASSERT_EQ(editor.Finish(message), 1);
    ASSERT_EQ(editor.Apply(model), 1);
    EXPECT_EQ(model.FindObject("cone")->prunePolygonize, 0);
    EXPECT_EQ(model.FindObject("cone")->gridLines[0], 30);
    EXPECT_FALSE(CObjectRenderPropsEditor(model, kPageGrids).fields.prune);
}

TEST_F(RenderPropsEditorTest, MaxGradientAndAccuracyBounds)
{
    struct Case
    {
        const char* name;
        int page;
        bool automatic;
        std::string text;
        const char* message;  // "" when stored
    };
    // The gradient has a lower bound of 0.1 and otherwise need only be finite, so an overflow gets
    // its own message. The accuracy must lie in 1e-6 to 0.1, and there an overflow is just out of
    // range. As floats, 0.1 lies slightly above and 1e-6 slightly below the double of the same
    // text, so a comparison with double bounds would refuse both accepted ends.
    const Case cases[] = {
        {"gradient 0.1", kPageMaxGradient, false, "0.1", ""},
        {"gradient 0.09", kPageMaxGradient, false, "0.09", kMsgMaxGradient},
        {"gradient ignored when automatic", kPageMaxGradient, true, "abc", ""},
        {"gradient letters read 0", kPageMaxGradient, false, "abc", kMsgMaxGradient},
        {"gradient nan", kPageMaxGradient, false, "nan", kMsgMaxGradient},
        {"gradient 1e999", kPageMaxGradient, false, "1e999", kMsgNotFinite},
        {"gradient 300 digits", kPageMaxGradient, false, k300Digits, kMsgNotFinite},
        {"accuracy 0.1", kPageAccuracy, false, "0.1", ""},
        {"accuracy 1e-6", kPageAccuracy, false, "1e-6", ""},
        {"accuracy 0.2", kPageAccuracy, false, "0.2", kMsgAccuracy},
        {"accuracy 1e-7", kPageAccuracy, false, "1e-7", kMsgAccuracy},
        {"accuracy empty", kPageAccuracy, false, "", kMsgAccuracy},
        {"accuracy nan", kPageAccuracy, false, "nan", kMsgAccuracy},
        {"accuracy 1e999", kPageAccuracy, false, "1e999", kMsgAccuracy},
        {"accuracy comma in a point locale", kPageAccuracy, false, "0,05", kMsgAccuracy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CObjectRenderPropsEditor editor(model, c.page);
        editor.fields.autoGradient = c.automatic;
        editor.fields.gradient = c.text;
        // Both fields get the text, but only the one on the open page is read and saved.
        editor.fields.accuracy = c.text;
        int ok = 0;
        EXPECT_EQ(SaveBySwitch(editor, ok), c.message);
        const CModelObject& cone = *editor.Clones()[0];
        EXPECT_EQ(ok, *c.message == '\0');
        if (c.page == kPageMaxGradient) {
            // A stored page sets the flag to the choice made. A refused one leaves the starting
            // value, 1.
            EXPECT_EQ(cone.autoMaxGradient, ok && c.automatic ? 1 : ok ? 0 : 1);
            // The gradient stays at its starting 10 after a refusal and also in automatic mode,
            // where the typed text is ignored.
            EXPECT_EQ(cone.maxGradient, ok && !c.automatic ? TextToFloat(c.text, '.') : 10.0f);
        } else {
            EXPECT_EQ(cone.accuracy, ok ? TextToFloat(c.text, '.') : 0.001f);
        }
    }
}

TEST_F(RenderPropsEditorTest, BoundingBoxChoiceIsStoredEvenWhenTheBoxIsRefused)
{
    // The default space gets 4 and the object's own box 7, so a number in the fields shows which
    // of them it came from.
    model.defaultSpace.SetSymmetric(4.0f);
    CModelObject* cone = model.FindObject("cone");
    cone->ownSpace.SetSymmetric(7.0f);
    CObjectRenderPropsEditor editor(model, kPageBoundingBox, ',');
    EXPECT_FALSE(editor.fields.BoxEnabled());
    EXPECT_EQ(editor.fields.box[0], "-4,0");  // the default space, disabled

    // Choosing a custom box enables the fields but keeps the default space's numbers in them, not
    // the object's own 7.
    editor.ClickBoxChoice(true);
    EXPECT_TRUE(editor.fields.BoxEnabled());
    EXPECT_EQ(editor.fields.box[3], "4,0");                // the default space as a starting point
    // The order here is xmin, ymin, zmin, xmax, ymax, zmax, so index 3 is xmax. The model space
    // form pairs its fields differently.
    editor.fields.box = {"3", "0", "0", "2,5", "0", "0"};  // xmin > xmax; equal y and z
    int ok = 0;
    EXPECT_EQ(SaveBySwitch(editor, ok), kMsgBadBoundingBox);
    const CModelObject& clone = *editor.Clones()[0];
    // The choice and the box are saved separately: the clone now uses its own space, with its
    // previous numbers.
    EXPECT_EQ(clone.useOwnSpace, 1);
    EXPECT_EQ(clone.ownSpace.xmin, -7.0f);  // the old box kept

    std::string message;
    editor.SelectPage(kPageBoundingBox, message);
    EXPECT_TRUE(editor.fields.custom);
    // Coming back loads the page from the clone, so the refused texts are gone.
    EXPECT_EQ(editor.fields.box[0], "-7,0");
    editor.fields.box = {"-1", "0", "0", "2.5", "0", "0"};  // equal bounds pass; 2.5 reads 2
    EXPECT_EQ(SaveBySwitch(editor, ok), "");
    EXPECT_EQ(clone.ownSpace.xmax, 2.0f);
    EXPECT_EQ(clone.ownSpace.ymin, 0.0f);

    for (const char* bad : {"1e999", "nan", "-inf"}) {
        SCOPED_TRACE(bad);
        // SaveBySwitch left the editor on another page, so the box page is opened again before
        // each bad text.
        editor.SelectPage(kPageBoundingBox, message);
        editor.fields.box[5] = bad;
        EXPECT_EQ(SaveBySwitch(editor, ok), kMsgNotFinite);
        // Field 5 is zmax, and the refusal must keep the text's infinity or nan out of the clone.
        EXPECT_TRUE(std::isfinite(clone.ownSpace.zmax));
    }

    editor.SelectPage(kPageBoundingBox, message);
    editor.ClickBoxChoice(false);
    EXPECT_EQ(SaveBySwitch(editor, ok), "");
    EXPECT_EQ(clone.useOwnSpace, 0);
}

TEST_F(RenderPropsEditorTest, TheColourFlagIsSharedByBothColourPages)
{
    CObjectRenderPropsEditor editor(model, kPagePolygonizeColor);
    EXPECT_TRUE(editor.fields.applyToOther);  // starts on
    editor.fields.color = {255, 0, 0};
    std::string message;
    // Leaving the page saves it. With the flag on, the colour goes into both colour settings of
    // the clone.
    editor.SelectPage(kPageRaytraceColor, message);
    const CModelObject& cone = *editor.Clones()[0];
    EXPECT_EQ(cone.polygonizeColor, (CRgbColor{255, 0, 0}));
    EXPECT_EQ(cone.raytraceColor, (CRgbColor{255, 0, 0}));
    EXPECT_EQ(editor.fields.color, (CRgbColor{255, 0, 0}));  // loaded from the clone

    // With the flag off, only the page's own colour is written: raytracing turns blue and
    // polygonizing stays red.
    editor.fields.applyToOther = false;
    editor.fields.color = {0, 0, 255};
    editor.SelectPage(kPagePolygonizeColor, message);
    // The flag belongs to the editor, not to one page, so a change on either page shows on the
    // other.
    EXPECT_FALSE(editor.sharedColorFlag);
    EXPECT_FALSE(editor.fields.applyToOther);  // the other page shows the flag
    EXPECT_EQ(cone.raytraceColor, (CRgbColor{0, 0, 255}));
    EXPECT_EQ(cone.polygonizeColor, (CRgbColor{255, 0, 0}));
}

TEST_F(RenderPropsEditorTest, AxesPageStoresTextsAndRefusesOnlyInfiniteSteps)
{
    CObjectRenderPropsEditor editor(model, kPageAxesBox, ',');
    EXPECT_EQ(editor.fields.horizontal, (std::array<std::string, 4>{"X", "%3.1f", "2,0", "1,0"}));
    // Name, number format and two steps. The letters read 0, and a step of 0 is accepted.
    editor.fields.vertical = {"height", "%5.2e", "0,5", "abc"};
    editor.fields.showGrid = true;
    int ok = 0;
    EXPECT_EQ(SaveBySwitch(editor, ok), "");
    const CModelObject& cone = *editor.Clones()[0];
    // CPlotAxis takes the two steps before the format, unlike the order of the text fields.
    EXPECT_EQ(cone.verticalAxis, (CPlotAxis{"height", 0.5f, 0.0f, "%5.2e"}));
    EXPECT_EQ(cone.showGrid, 1);

    std::string message;
    editor.SelectPage(kPageAxesBox, message);
    editor.fields.horizontal[0] = "new";
    // Overflows a float. The page is checked before anything is stored, so the valid new name is
    // dropped along with the bad step.
    editor.fields.horizontal[3] = "1e999";
    EXPECT_EQ(SaveBySwitch(editor, ok), kMsgNotFinite);
    EXPECT_EQ(cone.horizontalAxis.name, "X");  // nothing of the page stored
}

}  // namespace
}  // namespace quarvel
