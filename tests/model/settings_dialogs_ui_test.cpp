// The real settings dialogs, headless: each check at its bound and one past it typed into the
// edits, the focus after a refusal, the window-choice buttons through both menus, the shared
// colour flag with a scripted colour chooser, a refused Bounding Box page that still closes,
// Cancel storing nothing, the comma locale's numbers, and the items in the real main frame.
#include <functional>
#include <gtest/gtest.h>
#include <map>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest/QtTest>

#include "app/command_ids.h"
#include "app/process.h"
#include "app/ui/main_frame.h"
#include "app/ui/modeller_app.h"
#include "lang/evaluator.h"
#include "model/ui/settings/color_chooser.h"
#include "model/ui/settings/settings_dialogs.h"
#include "model/ui/settings/settings_module.h"
#include "model/ui/settings/settings_object_props_dlg.h"
#include "sources/file_chooser.h"
#include "sources/messenger.h"
#include "tests/model/model_fixture.h"

namespace quarvel {
namespace {

// Close to 1e300: it still fits a double but is far past the largest float (about 3.4e38) and any
// int, so it tries the overflow path that plain out-of-range numbers don't reach.
const std::string k300Digits(300, '9');

// Needs a button box with an OK button in the dialog, since neither lookup is checked for null.
// click() runs the connected slots before it returns, so a test can look at messages, focus and
// visibility on the next line.
void ClickOk(QDialog& dialog)
{
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

void ClickCancel(QDialog& dialog)
{
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
}

// A dialog that was never shown also counts as closed here, so the tests call show() or open it
// through a command before they rely on this.
bool Closed(const QDialog& dialog)
{
    return !dialog.isVisible();
}

// Stands in for the main frame: it keeps the handlers a module registers in a map by command id,
// so a test can run a command without menus. It owns the process, and with it the model that the
// dialogs change.
class ScriptedHost : public ModuleHost
{
public:
    void SetCommandHandler(int id, std::function<void()> handler) override
    {
        // A second registration for the same id replaces the first.
        handlers[id] = std::move(handler);
    }
    void SetCommandUpdate(int id, CommandUpdate update) override
    {
        updates[id] = std::move(update);
    }
    // The objects window and the menu refresh play no part in these tests, so both calls do
    // nothing.
    void SetObjectsWindowOpen(std::function<bool()>) override {}
    void UpdateCommandUI() override {}
    QWidget* Frame() override { return &frame; }
    Messenger& Msg() override { return messenger; }
    FileChooser& Chooser() override { return chooser; }
    QuarvelProcess& Process() override { return process; }

    QuarvelProcess process;
    QMainWindow frame;
    RecordingMessenger messenger;
    ScriptedFileChooser chooser;
    std::map<int, std::function<void()>> handlers;
    std::map<int, CommandUpdate> updates;
};

// The module over a scripted host, with the interpreter's EPS and ALPHA put back after each test.
class SettingsModuleTest : public ::testing::Test
{
protected:
    // EPS and ALPHA belong to the interpreter and not to the fixture's process, so a value stored
    // by one test would be seen by the next. They are read here before the test can change them.
    void SetUp() override
    {
        m_eps = GetEps();
        m_alpha = GetAlpha();
        module.Install(host);
    }
    void TearDown() override
    {
        // The module is taken out while the host it was installed in still exists; the fixture's
        // members are destroyed only after TearDown.
        module.Uninstall();
        SetEps(m_eps);
        SetAlpha(m_alpha);
    }

    // Adds an object and makes it the current one, which is the object the property commands open
    // on. After two calls the second object is current: "apple" then "ball" opens on ball.
    CModelObject* AddObject(const char* name)
    {
        CModelObject* o =
            host.process.model.AddCompiledObject(name, "", *test::MakeFunction(name, 3, 0));
        host.process.model.currentObject = o;
        return o;
    }

    // Runs command; act gets its modal dialog once open and must close it. A dialog left open
    // is cancelled with a failure, so no test can hang on it.
    template <typename Dialog>
    void Run(int command, std::function<void(Dialog&)> act)
    {
        // Set just before act runs. Without it, a command that returned without opening a dialog
        // would skip all the checks inside act and still pass.
        bool seen = false;
        // Queued before the command runs, because the handler does not return until its modal
        // dialog closes. The timer fires inside the dialog's own event loop, which is the one
        // place where the test can still act on it.
        QTimer::singleShot(0, &host.frame, [&] {
            Dialog* dialog = nullptr;
            (void)QTest::qWaitFor(
                [&] {
                    // The cast gives null for a dialog of another class, so a wrong dialog is
                    // waited on for the full five seconds and then reported as not opened.
                    dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
                    return dialog != nullptr;
                },
                5000);
            if (dialog == nullptr) {
                ADD_FAILURE() << "the dialog did not open";
                if (QWidget* other = QApplication::activeModalWidget()) {
                    // Closes whatever modal widget came up instead, so that the blocked handler
                    // can return and the test can go on to its end.
                    other->close();
                }
                return;
            }
            seen = true;
            act(*dialog);
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the dialog stayed open";
                dialog->reject();
            }
        });
        // at() throws for an id the module never registered, so a missing handler fails the test
        // instead of calling an empty function.
        host.handlers.at(command)();
        EXPECT_TRUE(seen);
    }

    ScriptedHost host;
    ScriptedColorChooser colors;
    // Holds a pointer to colors, so it is declared after colors and host: members are destroyed in
    // reverse order, and the module goes first.
    CSettingsModule module{&colors};

private:
    float m_eps = 0, m_alpha = 0;
};

// --- Every check at its bound and one past it, typed into the real dialogs ---

TEST_F(SettingsModuleTest, EpsAlphaChecksInTheDialog)
{
    struct Case
    {
        const char* name;
        // Strings and not char pointers, because one row takes k300Digits.
        std::string eps, alpha;
        const char* error;  // nullptr: closes
        // Read only for rows with an error; the 0 in the other rows has no meaning.
        int focus;          // 0 EPS, 1 ALPHA
    };
    // EPS must lie strictly between 0 and 1, so 0 and 1 themselves are refused, while ALPHA may
    // equal -1 or 1. Letters in EPS fail its range check, but an empty ALPHA passes because it
    // counts as 0.
    const Case cases[] = {
        {"eps 1e-6, alpha 0", "1e-6", "0", nullptr, 0},
        {"alpha -1", "0.5", "-1", nullptr, 0},
        {"alpha 1", "0.5", "1", nullptr, 0},
        {"eps 0", "0", "0", kMsgEpsRange, 0},
        {"eps 1", "1", "0", kMsgEpsRange, 0},
        {"alpha -1.01", "0.5", "-1.01", kMsgAlphaRange, 1},
        {"alpha 1.01", "0.5", "1.01", kMsgAlphaRange, 1},
        {"letters", "abc", "0", kMsgEpsRange, 0},
        {"empty alpha reads 0", "0.5", "", nullptr, 0},
        {"1e999", "1e999", "0", kMsgEpsRange, 0},
        {"nan", "0.5", "nan", kMsgAlphaRange, 1},
        {"300 digits", k300Digits, "0", kMsgEpsRange, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every round starts from the same values, as an accepted row leaves its own behind. 0.25
        // is not the EPS of any accepted row, so the comparison at the end can't pass unless OK
        // really stored the number.
        SetEps(0.25f);
        SetAlpha(0.0f);
        host.messenger.messages.clear();
        CEpsAlphaForm form('.');
        CEpsAlphaDlg dialog(form, true, host.messenger);
        dialog.show();
        EXPECT_EQ(dialog.focusWidget(), dialog.AlphaEdit());  // Set Alpha's focus
        dialog.EpsEdit()->setText(QString::fromStdString(c.eps));
        dialog.AlphaEdit()->setText(QString::fromStdString(c.alpha));
        ClickOk(dialog);
        EXPECT_EQ(Closed(dialog), c.error == nullptr);
        // OK asks a Yes/No question before it checks anything, so even an accepted row leaves one
        // message. A refused row leaves exactly two: the question first, then the error at index
        // 1.
        ASSERT_GE(host.messenger.messages.size(), 1u);
        EXPECT_EQ(host.messenger.messages.front().buttons, MsgButtons::kYesNo);
        if (c.error != nullptr) {
            ASSERT_EQ(host.messenger.messages.size(), 2u);
            EXPECT_EQ(host.messenger.messages[1].text, c.error);
            EXPECT_EQ(host.messenger.messages[1].caption, kApplicationTitle);
            EXPECT_EQ(dialog.focusWidget(), c.focus == 0 ? dialog.EpsEdit() : dialog.AlphaEdit());
            // Infinity or NaN must not get through to the interpreter, whatever was typed.
            EXPECT_TRUE(std::isfinite(GetEps()) && std::isfinite(GetAlpha()));
            dialog.reject();  // it can always be left
        } else {
            // The expected value goes through the same text reader as the dialog, so 1e-6 is
            // rounded to float in the same way on both sides and can be compared exactly.
            EXPECT_EQ(GetEps(), TextToFloat(c.eps, '.'));
        }
    }
}

TEST_F(SettingsModuleTest, ImageSizeChecksInTheDialog)
{
    // These pointers are also used as keys: the table stores them, and the focus check below
    // compares c.error with kH by address. A row that spelled out its own copy of the text could
    // be expected to focus the wrong edit.
    const char* kH = "Horizontal must be in range 20 .. 1600.";
    const char* kV = "Vertical must be in range 15 .. 1200.";
    struct Case
    {
        const char* name;
        std::string width, height;
        const char* error;  // nullptr: closes
    };
    // Both ends of each range are allowed. Each refused row breaks one field only, so a single
    // message and a single focus are expected. These are whole numbers: reading "1e999" stops at
    // the e and gives 1, which is below 20.
    const Case cases[] = {
        {"20 x 15", "20", "15", nullptr},     {"1600 x 1200", "1600", "1200", nullptr},
        {"19 x 15", "19", "15", kH},          {"1601 x 15", "1601", "15", kH},
        {"20 x 14", "20", "14", kV},          {"20 x 1201", "20", "1201", kV},
        {"letters", "abc", "15", kH},         {"empty height", "20", "", kV},
        {"1e999 reads 1", "1e999", "15", kH}, {"nan", "20", "nan", kV},
        {"300 digits", k300Digits, "15", kH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.messenger.messages.clear();
        CModel& model = host.process.model;
        // Put back for each row, since an accepted row stores its size in this same model.
        model.polygonizeImageSize = {320, 240};
        CImageSizeForm form(model, kWindowPolygonization);
        CImageSizeDlg dialog(form, host.messenger);
        dialog.show();
        dialog.WidthEdit()->setText(QString::fromStdString(c.width));
        dialog.HeightEdit()->setText(QString::fromStdString(c.height));
        ClickOk(dialog);
        EXPECT_EQ(Closed(dialog), c.error == nullptr);
        if (c.error == nullptr) {
            EXPECT_TRUE(host.messenger.messages.empty());
            // OK only moves the edits into the form. The model changes when Store is called, which
            // the test has to do itself here because no command handler is running.
            form.Store(model);
            EXPECT_EQ(model.polygonizeImageSize.width, std::stoi(c.width));
        } else {
            ASSERT_EQ(host.messenger.messages.size(), 1u);
            EXPECT_EQ(host.messenger.messages[0].text, c.error);
            EXPECT_EQ(host.messenger.messages[0].icon, MsgIcon::kError);
            EXPECT_EQ(dialog.focusWidget(),
                      c.error == kH ? dialog.WidthEdit() : dialog.HeightEdit());
            dialog.reject();
        }
    }
}

TEST_F(SettingsModuleTest, CameraChecksInTheDialog)
{
    struct Case
    {
        const char* name;
        // The nine edits in order: 0 to 2 are the camera position, 3 to 5 the point looked at, 6
        // to 8 the sky vector.
        std::array<const char*, 9> text;
        bool closes;
        // Index of the edit that gets the focus after a refusal: 0 for a bad distance, 6 for a bad
        // sky vector, or the edit itself when its number is not finite.
        int focus;
    };
    // The distance from camera to look-at point must be 1 to 100, both included; the default view
    // has the square root of 300, about 17.3. Sky (1, 1, 1) is refused since it is parallel to the
    // view from (10, 10, 10) to the origin. For the same reason the rows with the camera on the y
    // axis use sky (1, 0, 0), so that the distance alone decides them.
    const Case cases[] = {
        {"default view", {"10", "10", "10", "0", "0", "0", "0", "1", "0"}, true, 0},
        {"distance 1", {"0", "0", "1", "0", "0", "0", "0", "1", "0"}, true, 0},
        {"distance 0.5", {"0", "0", "0.5", "0", "0", "0", "0", "1", "0"}, false, 0},
        {"distance 100", {"0", "100", "0", "0", "0", "0", "1", "0", "0"}, true, 0},
        {"distance 100.1", {"0", "100.1", "0", "0", "0", "0", "1", "0", "0"}, false, 0},
        {"sky (1, 1, 1)", {"10", "10", "10", "0", "0", "0", "1", "1", "1"}, false, 6},
        {"zero sky", {"10", "10", "10", "0", "0", "0", "0", "0", "0"}, false, 6},
        {"1e999 sky", {"10", "10", "10", "0", "0", "0", "0", "1e999", "0"}, false, 7},
        {"nan position", {"nan", "10", "10", "0", "0", "0", "0", "1", "0"}, false, 0},
        {"empty look-at", {"10", "10", "10", "", "", "", "0", "1", "0"}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.messenger.messages.clear();
        CModel& model = host.process.model;
        CCameraForm form(model, '.');
        CCameraDlg dialog(form, host.messenger);
        dialog.show();
        for (int i = 0; i < 9; ++i) {
            dialog.Edit(i)->setText(QString::fromLatin1(c.text[i]));
        }
        ClickOk(dialog);
        EXPECT_EQ(Closed(dialog), c.closes);
        if (!c.closes) {
            ASSERT_EQ(host.messenger.messages.size(), 1u);
            EXPECT_EQ(host.messenger.messages[0].icon, MsgIcon::kError);
            // The message text is printed on failure because the table holds no expected text, and
            // it shows which check refused the input.
            EXPECT_EQ(dialog.focusWidget(), dialog.Edit(c.focus))
                << host.messenger.messages[0].text;
            dialog.reject();
        }
    }
}

TEST_F(SettingsModuleTest, ObjectPageChecksInTheDialog)
{
    // The property pages edit an object, so the model needs one before the editor is built.
    AddObject("ball");
    // Taken from the constant, so the two limit rows stay at the bound and one past it if the
    // constant changes.
    const std::string limit = std::to_string(kMaxGridLines);
    const std::string pastLimit = std::to_string(kMaxGridLines + 1);
    struct Case
    {
        const char* name;
        int page;
        std::vector<std::string> text;  // the page's edits in order
        const char* error;              // nullptr: stored
    };
    // Grids need at least 2 lines, the gradient at least 0.1, and the accuracy 1e-6 to 0.1 with
    // both ends allowed. The box edits run through the three minimums and then the three maximums,
    // so xmin is index 0 and xmax index 3; equal bounds are accepted. Text that is no number
    // counts as too few grid lines.
    const Case cases[] = {
        {"grids 2, 2, 2", kPageGrids, {"2", "2", "2"}, nullptr},
        {"grids 1, 25, 25", kPageGrids, {"1", "25", "25"}, kMsgGridTooFew},
        {"grids at the limit", kPageGrids, {limit, "2", "2"}, nullptr},
        {"grids past the limit", kPageGrids, {"2", pastLimit, "2"}, kMsgGridTooMany},
        {"grids of 300 digits", kPageGrids, {"2", "2", k300Digits}, kMsgGridTooMany},
        {"grids of letters", kPageGrids, {"x", "2", "2"}, kMsgGridTooFew},
        {"max gradient 0.1", kPageMaxGradient, {"0.1"}, nullptr},
        {"max gradient 0.09", kPageMaxGradient, {"0.09"}, kMsgMaxGradient},
        {"max gradient 1e999", kPageMaxGradient, {"1e999"}, kMsgNotFinite},
        {"accuracy 0.1", kPageAccuracy, {"0.1"}, nullptr},
        {"accuracy 1e-6", kPageAccuracy, {"1e-6"}, nullptr},
        {"accuracy 0.2", kPageAccuracy, {"0.2"}, kMsgAccuracy},
        {"accuracy 1e-7", kPageAccuracy, {"1e-7"}, kMsgAccuracy},
        {"accuracy nan", kPageAccuracy, {"nan"}, kMsgAccuracy},
        {"box with equal bounds", kPageBoundingBox, {"1", "0", "0", "1", "0", "0"}, nullptr},
        {"box xmin > xmax", kPageBoundingBox, {"1.5", "0", "0", "1", "0", "0"}, kMsgBadBoundingBox},
        {"box of 300 digits",
         kPageBoundingBox,
         {"0", "0", "0", k300Digits, "0", "0"},
         kMsgNotFinite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.messenger.messages.clear();
        // A new editor for each row starts again from the object in the model, which no row
        // changes, so the values expected after a refusal are the object's defaults each time.
        CObjectRenderPropsEditor editor(host.process.model, c.page, '.');
        CObjectRenderPropsDlg dialog(editor, host.messenger, colors);
        dialog.show();
        EXPECT_EQ(dialog.OpenPage(), c.page);
        EXPECT_EQ(dialog.PageList()->currentRow(), c.page);
        if (c.page == kPageBoundingBox) {
            dialog.BoxChoice(true)->click();  // shows the default space, before the typing
        }
        if (c.page == kPageGrids) {
            EXPECT_TRUE(dialog.Prune()->isChecked());  // on until the user clears it
            // Changed along with the grid numbers, so the check below can tell whether a refused
            // page stored anything at all: pruning must then still be on.
            dialog.Prune()->setChecked(false);
        }
        for (size_t i = 0; i < c.text.size(); ++i) {
            const QString text = QString::fromStdString(c.text[i]);
            switch (c.page) {
                case kPageGrids:
                    dialog.GridEdit(static_cast<int>(i))->setText(text);
                    break;
                case kPageMaxGradient:
                    // The gradient edit is disabled while the automatic choice is on, so that is
                    // cleared first, as a user would have to do.
                    dialog.AutoGradient()->setChecked(false);
                    EXPECT_TRUE(dialog.GradientEdit()->isEnabled());
                    dialog.GradientEdit()->setText(text);
                    break;
                case kPageAccuracy:
                    dialog.AccuracyEdit()->setText(text);
                    break;
                default:
                    dialog.BoxEdit(static_cast<int>(i))->setText(text);
            }
        }
        // Switching the page saves the open one; the switch happens even when it is refused.
        const int other = c.page == kPageAccuracy ? kPageGrids : kPageAccuracy;
        // The row must really change, since the list sends no signal when its current row is set
        // again. That is why the accuracy rows move to Grids and the others move to Accuracy.
        dialog.PageList()->setCurrentRow(other);
        EXPECT_EQ(dialog.OpenPage(), other);
        if (c.error == nullptr) {
            EXPECT_TRUE(host.messenger.messages.empty());
        } else {
            ASSERT_EQ(host.messenger.messages.size(), 1u);
            EXPECT_EQ(host.messenger.messages[0].text, c.error);
            EXPECT_EQ(host.messenger.messages[0].icon, MsgIcon::kError);
        }
        // The editor's working copy, not the object in the model; the dialog is still open and
        // nothing has been written back.
        const CModelObject& clone = *editor.Selected();
        if (c.page == kPageGrids) {
            // A refused page is dropped as a whole. In the row past the limit the first edit holds
            // a valid 2, but because the second is too large the first still reads 25.
            EXPECT_EQ(clone.gridLines[0], c.error ? 25 : TextToInt(c.text[0]));
            EXPECT_EQ(clone.prunePolygonize, c.error ? 1 : 0);
        } else if (c.page == kPageAccuracy) {
            EXPECT_EQ(clone.accuracy, c.error ? 0.001f : TextToFloat(c.text[0], '.'));
        } else if (c.page == kPageMaxGradient) {
            EXPECT_EQ(clone.maxGradient, c.error ? 10.0f : TextToFloat(c.text[0], '.'));
        } else {
            // The choice of an own box is kept even when its bounds are refused; only the bounds
            // stay as they were.
            EXPECT_EQ(clone.useOwnSpace, 1);
            EXPECT_TRUE(std::isfinite(clone.ownSpace.xmax));
        }
        // Leaves the model untouched, so the next row starts from the same defaults.
        ClickCancel(dialog);
    }
}

// --- Window choice, colours, write-back and Cancel through the module's commands ---

TEST_F(SettingsModuleTest, WindowChoiceStartsAtTheMenuAndAloneDecidesTheWindow)
{
    CModel& model = host.process.model;
    // Unlike the polygonization size, so the numbers in the edits show which window they were read
    // from.
    model.raytraceImageSize = {640, 480};
    // Opened from Ray Tracing, written to the polygonization window only.
    Run<CImageSizeDlg>(kCmdRayImageSize, [](CImageSizeDlg& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Raytraced image size"));
        EXPECT_TRUE(d.WindowButton(kWindowRaytracing)->isChecked());
        EXPECT_EQ(d.WidthEdit()->text(), QStringLiteral("640"));
        // Choosing another window does not reload the edits. The height still shows Ray Tracing's
        // 480, and OK writes that to the polygonization window along with the typed 100.
        d.WindowButton(kWindowPolygonization)->click();
        d.WidthEdit()->setText(QStringLiteral("100"));
        ClickOk(d);
    });
    EXPECT_EQ(model.polygonizeImageSize, (CImageSize{100, 480}));  // the height shown was 480
    EXPECT_EQ(model.raytraceImageSize, (CImageSize{640, 480}));

    Run<CImageSizeDlg>(kCmdPolyImageSize, [](CImageSizeDlg& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Polygonized image size"));
        EXPECT_TRUE(d.WindowButton(kWindowPolygonization)->isChecked());
        d.WindowButton(kWindowBoth)->click();
        // The width is left as shown, 100 from the polygonization window that opened the dialog,
        // and with Both chosen that width replaces Ray Tracing's 640.
        d.HeightEdit()->setText(QStringLiteral("99"));
        ClickOk(d);
    });
    EXPECT_EQ(model.polygonizeImageSize, (CImageSize{100, 99}));  // 100 wide from before
    EXPECT_EQ(model.raytraceImageSize, (CImageSize{100, 99}));

    // Background: the swatch shows the opener's colour; Select's colour goes to the chosen one.
    model.raytraceBackground = {10, 20, 30};
    colors.answers = {CRgbColor{255, 0, 0}};
    Run<CBackgroundColorDlg>(kCmdRayBackground, [&](CBackgroundColorDlg& d) {
        EXPECT_EQ(SwatchColor(d.Swatch()), (CRgbColor{10, 20, 30}));
        EXPECT_TRUE(d.WindowButton(kWindowRaytracing)->isChecked());
        d.SelectButton()->click();
        EXPECT_EQ(SwatchColor(d.Swatch()), (CRgbColor{255, 0, 0}));
        // Clicked after the colour was picked: the button that is down at OK decides where the
        // colour goes, not the one that was down when it was selected.
        d.WindowButton(kWindowPolygonization)->click();
        ClickOk(d);
    });
    ASSERT_EQ(colors.openedOn.size(), 1u);
    // The chooser must start on the colour in the swatch, here the opener's background.
    EXPECT_EQ(colors.openedOn[0], (CRgbColor{10, 20, 30}));
    EXPECT_EQ(model.polygonizeBackground, (CRgbColor{255, 0, 0}));
    EXPECT_EQ(model.raytraceBackground, (CRgbColor{10, 20, 30}));
}

TEST_F(SettingsModuleTest, SharedColourFlagCarriesTheColourToTheOtherRenderer)
{
    CModelObject* ball = AddObject("ball");
    // One answer for each press of Select, in order: red, then nullopt for a chooser that was
    // cancelled.
    colors.answers = {CRgbColor{255, 0, 0}, std::nullopt};
    Run<CObjectRenderPropsDlg>(kCmdPolyObjectColor, [](CObjectRenderPropsDlg& d) {
        EXPECT_EQ(d.OpenPage(), kPagePolygonizeColor);
        EXPECT_TRUE(d.ApplyToOther(0)->isChecked());  // the flag starts on
        EXPECT_EQ(SwatchColor(d.Swatch(0)), (CRgbColor{0, 255, 0}));
        d.SelectColor(0)->click();
        EXPECT_EQ(SwatchColor(d.Swatch(0)), (CRgbColor{255, 0, 0}));
        d.SelectColor(0)->click();  // cancelled: the colour stays
        EXPECT_EQ(SwatchColor(d.Swatch(0)), (CRgbColor{255, 0, 0}));
        // Leaving the page saves it, and with the flag on the save copies red to the ray tracing
        // colour too. The other swatch therefore shows red already, before OK.
        d.PageList()->setCurrentRow(kPageRaytraceColor);
        EXPECT_TRUE(d.ApplyToOther(1)->isChecked());
        EXPECT_EQ(SwatchColor(d.Swatch(1)), (CRgbColor{255, 0, 0}));
        ClickOk(d);
    });
    // Looked up again by name after OK, without relying on the pointer from before the dialog ran.
    ball = host.process.model.FindObject("ball");
    EXPECT_EQ(ball->polygonizeColor, (CRgbColor{255, 0, 0}));
    EXPECT_EQ(ball->raytraceColor, (CRgbColor{255, 0, 0}));

    // Cleared on one page, the flag is clear on the other page too, and the colour stays apart.
    colors.answers = {CRgbColor{0, 0, 255}};
    Run<CObjectRenderPropsDlg>(kCmdRayObjectColor, [](CObjectRenderPropsDlg& d) {
        EXPECT_EQ(d.OpenPage(), kPageRaytraceColor);
        // Cleared before the colour is picked, so that blue stays with the ray tracer when the
        // page is saved.
        d.ApplyToOther(1)->setChecked(false);
        d.SelectColor(1)->click();
        d.PageList()->setCurrentRow(kPagePolygonizeColor);
        EXPECT_FALSE(d.ApplyToOther(0)->isChecked());
        ClickOk(d);
    });
    ball = host.process.model.FindObject("ball");
    EXPECT_EQ(ball->raytraceColor, (CRgbColor{0, 0, 255}));
    EXPECT_EQ(ball->polygonizeColor, (CRgbColor{255, 0, 0}));
}

TEST_F(SettingsModuleTest, RefusedBoundingBoxStillClosesAndKeepsTheOtherPagesEdits)
{
    AddObject("apple");
    CModelObject* ball = AddObject("ball");
    // Bounds of 3 differ from the default space's 10, so the check at the end can tell the old box
    // from one loaded by the dialog.
    ball->ownSpace.SetSymmetric(3.0f);
    Run<CObjectRenderPropsDlg>(kCmdRenderObjectProperties, [](CObjectRenderPropsDlg& d) {
        EXPECT_EQ(d.ObjectList()->currentItem()->text(), QStringLiteral("ball"));  // current
        EXPECT_EQ(d.OpenPage(), kPageBoundingBox);
        EXPECT_TRUE(d.BoxChoice(false)->isChecked());
        EXPECT_FALSE(d.BoxEdit(0)->isEnabled());
        d.PageList()->setCurrentRow(kPageGrids);
        d.GridEdit(2)->setText(QStringLiteral("40"));
        // Moving off the Grids page saves the 40 in the working copy, before the box is refused.
        // The test relies on this order: the refusal must not take the grid edit with it.
        d.PageList()->setCurrentRow(kPageBoundingBox);
        d.BoxChoice(true)->click();
        EXPECT_TRUE(d.BoxEdit(0)->isEnabled());
        EXPECT_EQ(d.BoxEdit(0)->text(), QStringLiteral("-10."));  // the default space
        d.BoxEdit(0)->setText(QStringLiteral("20"));              // xmin > xmax
        ClickOk(d);
        EXPECT_FALSE(d.isVisible());  // closed despite the refusal
    });
    ASSERT_EQ(host.messenger.messages.size(), 1u);
    EXPECT_EQ(host.messenger.messages[0].text, kMsgBadBoundingBox);
    CModel& model = host.process.model;
    ball = model.FindObject("ball");
    EXPECT_EQ(model.currentObject, ball);
    // The switch to an own box went through although its bounds did not, as with the refused rows
    // in the page test above.
    EXPECT_EQ(ball->useOwnSpace, 1);
    EXPECT_EQ(ball->ownSpace.xmin, -3.0f);  // the old box
    EXPECT_EQ(ball->gridLines[2], 40);
    // Never selected in the dialog, so it must keep its default.
    EXPECT_EQ(model.FindObject("apple")->gridLines[2], 25);
}

TEST_F(SettingsModuleTest, ChoosingAnotherObjectSavesThePageAndTheSelectedOneBecomesCurrent)
{
    AddObject("apple");
    AddObject("ball");
    // Opens on ball, which was added last and so is current; apple is row 0 of the list.
    Run<CObjectRenderPropsDlg>(kCmdRayMaxGradient, [](CObjectRenderPropsDlg& d) {
        EXPECT_TRUE(d.AutoGradient()->isChecked());
        EXPECT_FALSE(d.GradientEdit()->isEnabled());
        EXPECT_FALSE(d.GradientLabel()->isEnabled());
        d.AutoGradient()->click();
        EXPECT_TRUE(d.GradientEdit()->isEnabled());
        d.GradientEdit()->setText(QStringLiteral("5"));
        d.ObjectList()->setCurrentRow(0);  // apple: ball's page is saved first
        // The page now shows apple's own setting, not the one just cleared for ball.
        EXPECT_TRUE(d.AutoGradient()->isChecked());
        ClickOk(d);
    });
    CModel& model = host.process.model;
    EXPECT_EQ(model.FindObject("ball")->autoMaxGradient, 0);
    EXPECT_EQ(model.FindObject("ball")->maxGradient, 5.0f);
    // The object selected at OK becomes the model's current one, even though the dialog opened on
    // another.
    EXPECT_EQ(model.currentObject, model.FindObject("apple"));
    EXPECT_TRUE(host.messenger.messages.empty());
}

TEST_F(SettingsModuleTest, CancelChangesNothingInAnyDialog)
{
    AddObject("ball");
    CModel& model = host.process.model;
    // Copies taken by value before any dialog opens, to compare with the whole state afterwards
    // and not field by field.
    const CModelRenderSettings settings = model.RenderSettings();
    const CModelEditOptions options = model.EditOptions();
    const CObjectRenderSettings object = model.FirstObject()->RenderSettings();
    const CObjectTracing tracing = model.FirstObject()->Tracing();
    const float eps = GetEps(), alpha = GetAlpha();
    colors.answers = {CRgbColor{1, 2, 3}, CRgbColor{1, 2, 3}};

    // Change everything a dialog shows, then Cancel.
    auto scramble = [](QDialog& d) {
        // The search goes through all descendants, so edits on pages that are not open are changed
        // too. The 5 is outside the EPS range on purpose or not, it makes no odds: Cancel must not
        // run the checks, and no message is expected at the end.
        for (QLineEdit* edit : d.findChildren<QLineEdit*>()) {
            edit->setText(QStringLiteral("5"));
        }
        for (QCheckBox* box : d.findChildren<QCheckBox*>()) {
            box->setChecked(!box->isChecked());
        }
        for (QPushButton* select : d.findChildren<QPushButton*>()) {
            // The search also finds the button box's own OK and Cancel. The text test keeps them
            // from being clicked, since OK would store the changed values.
            if (select->text().contains(QStringLiteral("Select"))) {
                select->click();
            }
        }
        ClickCancel(d);
    };
    const int commands[] = {
        kCmdSetEps,         kCmdSetAlpha,          kCmdPolyImageSize,     kCmdRayImageSize,
        kCmdModelSpace,     kCmdOptionsModel,      kCmdPolyRenderQuality, kCmdPolyBackground,
        kCmdRayBackground,  kCmdRenderPointOfView, kCmdPolyGrids,         kCmdRayAccuracy,
        kCmdPolyObjectColor};
    for (int command : commands) {
        SCOPED_TRACE(command);
        // With the base class as the type, the cast accepts any dialog, so one function serves all
        // the commands.
        Run<QDialog>(command, scramble);
    }
    EXPECT_TRUE(model.RenderSettings() == settings);
    EXPECT_TRUE(model.EditOptions() == options);
    EXPECT_TRUE(model.FirstObject()->RenderSettings() == object);
    EXPECT_TRUE(model.FirstObject()->Tracing() == tracing);
    EXPECT_EQ(GetEps(), eps);
    EXPECT_EQ(GetAlpha(), alpha);
    EXPECT_TRUE(host.messenger.messages.empty());
}

TEST_F(SettingsModuleTest, OkStoresTheSimpleDialogs)
{
    CModel& model = host.process.model;
    Run<CModelSpaceDlg>(kCmdModelSpace, [](CModelSpaceDlg& d) {
        // This dialog lists each minimum next to its maximum: 0 and 1 are x, 2 and 3 are y, and 4
        // is zmin. The object's Bounding Box page has another order, with all the minimums first.
        d.Edit(0)->setText(QStringLiteral("5"));
        d.Edit(1)->setText(QStringLiteral("-5"));
        ClickOk(d);
    });
    EXPECT_EQ(model.defaultSpace.xmin, 5.0f);  // as typed, above its maximum
    EXPECT_EQ(model.defaultSpace.xmax, -5.0f);

    Run<CModelSpaceDlg>(kCmdModelSpace, [&](CModelSpaceDlg& d) {
        d.Edit(4)->setText(QStringLiteral("1e999"));
        ClickOk(d);
        // Here a refusal keeps the dialog open with the focus on the bad edit, unlike the object
        // dialog, which closes. The test therefore has to cancel it, or Run would report it as
        // left open.
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.focusWidget(), d.Edit(4));
        ClickCancel(d);
    });
    ASSERT_EQ(host.messenger.messages.size(), 1u);
    EXPECT_EQ(host.messenger.messages[0].text, kMsgNotFinite);
    EXPECT_EQ(model.defaultSpace.zmin, -10.0f);

    Run<CModelOptionsDlg>(kCmdOptionsModel, [](CModelOptionsDlg& d) {
        EXPECT_TRUE(d.AutoAdd()->isChecked());
        d.AutoAdd()->click();
        ClickOk(d);
    });
    EXPECT_EQ(model.autoAddModel, 0);
    // Its box was not touched, so it must come through the store unchanged.
    EXPECT_EQ(model.autoEstimate2D, 1);

    // Lighting starts off so that the dialog opens with Flat disabled and the test can watch it
    // become enabled.
    model.lightingOn = 0;
    Run<CRenderQualityDlg>(kCmdPolyRenderQuality, [](CRenderQualityDlg& d) {
        EXPECT_TRUE(d.SurfaceButton(CRenderQualityForm::kSolid)->isChecked());
        EXPECT_FALSE(d.Lighting()->isVisible());  // hidden
        EXPECT_FALSE(d.Flat()->isEnabled());      // follows lighting
        EXPECT_FALSE(d.Gouraud()->isEnabled());   // always
        // A hidden box can still be checked from code and still sends its signal, which is what
        // enables Flat; the new state is stored at OK as well.
        d.Lighting()->setChecked(true);
        EXPECT_TRUE(d.Flat()->isEnabled());
        EXPECT_FALSE(d.Gouraud()->isEnabled());
        d.SurfaceButton(CRenderQualityForm::kWireframe)->click();
        d.Dithering()->click();
        ClickOk(d);
    });
    EXPECT_EQ(model.surfaceKind, 1);
    EXPECT_EQ(model.ditheringOn, 1);
    EXPECT_EQ(model.lightingOn, 1);
    EXPECT_EQ(model.flatShading, 1);

    Run<CCameraDlg>(kCmdRenderPointOfView, [](CCameraDlg& d) {
        d.Edit(0)->setText(QStringLiteral("0"));
        d.Edit(1)->setText(QStringLiteral("0"));
        d.Edit(2)->setText(QStringLiteral("0.5"));
        // Refused, because (0, 0, 0.5) is only 0.5 from the point looked at. The dialog stays
        // open, and with z at 50 the second OK is accepted.
        ClickOk(d);
        EXPECT_EQ(d.focusWidget(), d.Edit(0));
        d.Edit(2)->setText(QStringLiteral("50"));
        ClickOk(d);
    });
    EXPECT_EQ(model.cameraPosition[2], 50.0f);
    EXPECT_EQ(model.cameraPosition[0], 0.0f);
}

TEST_F(SettingsModuleTest, SetEpsAndSetAlphaOpenWithTheFocusOnTheirEdit)
{
    SetEps(0.5f);
    Run<CEpsAlphaDlg>(kCmdSetEps, [](CEpsAlphaDlg& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Quarvel Properties"));
        EXPECT_EQ(d.focusWidget(), d.EpsEdit());
        EXPECT_EQ(d.EpsEdit()->text(), QStringLiteral("0.5"));
        // Not the 0.5 the edit opened with, so the value read back afterwards must have come from
        // this OK.
        d.EpsEdit()->setText(QStringLiteral("0.001"));
        ClickOk(d);
    });
    EXPECT_EQ(GetEps(), 0.001f);
    Run<CEpsAlphaDlg>(kCmdSetAlpha, [](CEpsAlphaDlg& d) {
        EXPECT_EQ(d.focusWidget(), d.AlphaEdit());
        ClickCancel(d);
    });
}

// The standard colour dialog behind the chooser: OK gives its colour, Cancel leaves the colour.
TEST(QtColorChooserTest, AnswersWithTheStandardDialogsColour)
{
    QtColorChooser chooser;
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        // Context object for the timer: if the timer has not fired by the end of the round,
        // destroying the guard drops it and it can't run in the next one.
        QObject guard;
        // Queued first because ChooseColor blocks until the dialog is closed.
        QTimer::singleShot(0, &guard, [ok] {
            QColorDialog* dialog = nullptr;
            (void)QTest::qWaitFor(
                [&] {
                    dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
                    return dialog != nullptr;
                },
                5000);
            // Inside a lambda this returns from the lambda alone, not from the test; it guards the
            // uses of dialog below.
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->currentColor(), QColor(1, 2, 3));  // opened on the colour
            dialog->setCurrentColor(QColor(200, 100, 50));
            if (ok) {
                dialog->accept();
            } else {
                dialog->reject();
            }
        });
        // Unlike both the opening colour and the picked one, so after Cancel it shows that the
        // output was not written at all.
        CRgbColor chosen{9, 9, 9};
        EXPECT_EQ(chooser.ChooseColor(CRgbColor{1, 2, 3}, chosen), ok ? 1 : 0);
        EXPECT_EQ(chosen, ok ? (CRgbColor{200, 100, 50}) : (CRgbColor{9, 9, 9}));
    }
}

TEST_F(SettingsModuleTest, ObjectCommandsWithAnEmptyModelOpenNothing)
{
    for (int command : {kCmdRenderObjectProperties, kCmdPolyGrids, kCmdRayObjectColor}) {
        // Called directly and not through Run, which would wait for a dialog and report a failure
        // when none opened.
        host.handlers.at(command)();  // returns at once: no dialog to wait for
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(SettingsDialogsLocaleTest, ACommaLocaleShowsAndReadsCommaNumbers)
{
    CModel model;
    model.defaultSpace.xmax = 2.5f;
    CModelSpaceForm form(model, ',');
    RecordingMessenger messenger;
    CModelSpaceDlg dialog(form, messenger);
    dialog.show();
    EXPECT_EQ(dialog.Edit(0)->text(), QStringLiteral("-10,0"));
    EXPECT_EQ(dialog.Edit(1)->text(), QStringLiteral("2,5"));
    dialog.Edit(2)->setText(QStringLiteral("1,25"));
    // Reading stops at the dot, so this gives 1 and the rest is ignored. ymax then ends up below
    // the ymin of 1.25, which this dialog accepts, as it does not compare the two.
    dialog.Edit(3)->setText(QStringLiteral("1.75"));  // the other separator ends the number
    ClickOk(dialog);
    EXPECT_FALSE(dialog.isVisible());
    // As with the image size, OK fills the form and Store writes the model.
    form.Store(model);
    EXPECT_EQ(model.defaultSpace.ymin, 1.25f);
    EXPECT_EQ(model.defaultSpace.ymax, 1.0f);

    CModelObject* o = model.AddCompiledObject("ball", "", *test::MakeFunction("ball", 3, 0));
    // Set before the editor is built, because the editor works on its own copy of the object.
    o->accuracy = 0.0025f;
    CObjectRenderPropsEditor editor(model, kPageAccuracy, ',');
    ScriptedColorChooser colors;
    CObjectRenderPropsDlg props(editor, messenger, colors);
    // Read without show(): the edits are filled when the dialog is constructed.
    EXPECT_EQ(props.AccuracyEdit()->text(), QStringLiteral("0,0025"));
}

// The items in the real main frame: the object commands gray with an empty model, the others
// are enabled, and the Ray Tracing popup follows its first item.
TEST(SettingsMenusTest, ItemsFollowTheirUpdateRules)
{
    QuarvelProcess process;
    RecordingMessenger messenger;
    ScriptedFileChooser chooser;
    CModellerApp app(process, messenger, chooser, {});
    // Added before InitInstance, which sets up the frame that the test then asks for its actions.
    app.AddModule(std::make_unique<CSettingsModule>());
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame* frame = app.MainFrame();
    const int always[] = {
        kCmdSetEps,        kCmdSetAlpha,         kCmdPolyImageSize,     kCmdRayImageSize,
        kCmdModelSpace,    kCmdOptionsModel,     kCmdPolyRenderQuality, kCmdPolyBackground,
        kCmdRayBackground, kCmdRenderPointOfView};
    const int objects[] = {kCmdRenderObjectProperties, kCmdPolyGrids,      kCmdPolyAxesBox,
                           kCmdPolyObjectColor,        kCmdRayMaxGradient, kCmdRayAccuracy,
                           kCmdRayObjectColor};
    // Enabled states are brought up to date by this call, so it comes before the checks, and again
    // after the model changes.
    frame->UpdateCommandUI();
    for (int id : always) {
        EXPECT_TRUE(frame->Action(id)->isEnabled()) << id;
    }
    for (int id : objects) {
        EXPECT_FALSE(frame->Action(id)->isEnabled()) << id;
    }
    // Put straight into the model, past the commands that would normally add an object, to show
    // that the rules look at the model itself.
    process.model.AddCompiledObject("ball", "", *test::MakeFunction("ball", 3, 0));
    frame->UpdateCommandUI();
    for (int id : objects) {
        EXPECT_TRUE(frame->Action(id)->isEnabled()) << id;
    }
    // Pairs with InitInstance, while the process, messenger and chooser it was given are still
    // alive.
    app.ExitInstance();
}

}  // namespace
}  // namespace quarvel
