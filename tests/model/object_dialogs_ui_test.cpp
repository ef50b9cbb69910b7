// The real model object dialogs on the offscreen platform, through a scripted host: the OK checks
// of General Objects Properties with the dialog staying open, typing into its edits, the Add
// Object dialog run modally from the Model menu's command, and the single Model objects window.
#include <clocale>
#include <gtest/gtest.h>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest/QtTest>

#include "app/command_ids.h"
#include "app/process.h"
#include "model/model.h"
#include "model/object_dialogs_logic.h"
#include "model/ui/object_add_dlg.h"
#include "model/ui/object_list_dlg.h"
#include "model/ui/object_properties_dlg.h"
#include "model/ui/objects_module.h"
#include "sources/file_chooser.h"
#include "sources/messenger.h"
#include "tests/model/model_fixture.h"
#include "tests/output/comma_locale.h"
#include "tests/sources/temp_dir.h"

namespace quarvel {
namespace {

// Runs the real object dialogs and the objects module against a fake host. Installing the module
// fills the host's maps with command handlers and update callbacks, so a test fires a menu command
// by calling the stored handler. Dialogs built directly get the same model, cache, messenger and
// chooser through Context(), so both routes act on one model. File choices and answers to
// questions are scripted before the click that needs them, and messages are recorded for checking.
// A modal dialog blocks the handler that opens it, so its checks run from a timer queued
// beforehand.
class ScriptedHost : public ModuleHost
{
public:
    void SetCommandHandler(int id, std::function<void()> handler) override
    {
        handlers[id] = std::move(handler);
    }
    void SetCommandUpdate(int id, CommandUpdate update) override
    {
        updates[id] = std::move(update);
    }
    void SetObjectsWindowOpen(std::function<bool()> open) override { windowOpen = std::move(open); }
    void UpdateCommandUI() override { ++updatesAsked; }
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
    std::function<bool()> windowOpen;
    int updatesAsked = 0;
};

class ObjectDialogsUiTest : public ::testing::Test
{
protected:
    // Installing registers the handlers, so host.handlers is filled before a test body looks a
    // command up.
    void SetUp() override { module.Install(host); }
    // Runs before the members are destroyed, so the module is uninstalled while the host still
    // exists.
    void TearDown() override { module.Uninstall(); }

    ObjectDialogContext Context()
    {
        return {host.process.model, host.process.cache, host.messenger, host.chooser};
    }
    // With aDim left at 0 the object has no a parameters. Tests that need a current object assign
    // the returned pointer to currentObject themselves.
    CModelObject* Add(const std::string& name, int xDim, int aDim = 0)
    {
        CompiledObjectPtr f = test::MakeFunction(name, xDim, aDim);
        return host.process.model.AddCompiledObject(name, "", *f);
    }
    // Runs body against the modal dialog of type T that start() opens, once it is up. The dialog
    // is rejected afterwards if body left it open, so a failed check cannot hang the test.
    template <typename T>
    void WithModal(const std::function<void()>& start, const std::function<void(T&)>& body)
    {
        bool ran = false;
        // Queued before start(), because start() does not return until the modal dialog closes.
        // The zero timer then fires inside the dialog's own event loop.
        QTimer::singleShot(0, &host.frame, [&] {
            // The timer can fire before the dialog is the active modal widget, so this keeps
            // processing events until it is, for five seconds at most.
            const bool up = QTest::qWaitFor(
                [] { return qobject_cast<T*>(QApplication::activeModalWidget()) != nullptr; },
                5000);
            // A QPointer becomes null if the dialog is destroyed while body runs, which is why it
            // is tested again before isVisible().
            QPointer<T> dialog = qobject_cast<T*>(QApplication::activeModalWidget());
            EXPECT_TRUE(up);
            if (dialog) {
                ran = true;
                body(*dialog);
                if (dialog && dialog->isVisible()) {
                    dialog->reject();
                }
            }
        });
        start();
        // Stays false when no dialog of type T came up, so a command that opens nothing fails here
        // instead of passing with its checks unrun.
        EXPECT_TRUE(ran);
    }

    // Declared before module, so it is destroyed after it: members go in reverse order of
    // declaration.
    ScriptedHost host;
    CObjectsModule module;
};

TEST_F(ObjectDialogsUiTest, PropertiesOkStaysOpenOnABadAssignmentAndWritesBackOnAGoodOne)
{
    CModel& model = host.process.model;
    // One coordinate and no parameters give exactly one row, both on the X assign tab and on the f
    // tab.
    model.currentObject = Add("line", 1);
    CObjectPropertiesDlg dialog(Context(), kTabXAssign, &host.frame);
    // show() returns at once, unlike exec(), so the test can click through the dialog without
    // WithModal.
    dialog.show();
    EXPECT_EQ(dialog.Tabs()->count(), 4);
    EXPECT_EQ(dialog.Rows()->headerItem()->text(0), QStringLiteral("Attribute:"));
    ASSERT_EQ(dialog.Rows()->topLevelItemCount(), 1);
    EXPECT_EQ(dialog.Rows()->topLevelItem(0)->text(0), QStringLiteral("x[1]"));
    EXPECT_TRUE(dialog.KindButton(AssignXAxis)->isChecked());

    dialog.Tabs()->setCurrentIndex(kTabFAssign);
    ASSERT_EQ(dialog.Rows()->topLevelItemCount(), 1);
    EXPECT_EQ(dialog.Rows()->topLevelItem(0)->text(0), QStringLiteral("f"));
    EXPECT_TRUE(dialog.KindButton(AssignConstant)->isChecked());
    // x[1] is on the X axis and f is still a constant. OK refuses that pair with a message and
    // leaves the dialog open for a correction.
    dialog.OkButton()->click();
    ASSERT_EQ(host.messenger.messages.size(), 1u);
    EXPECT_EQ(host.messenger.messages[0].text, kNotValidAssignment);
    EXPECT_TRUE(dialog.isVisible());

    // The click changes the row at once, but putting f on the axis that x[1] already uses is
    // refused at OK with a message of its own.
    dialog.KindButton(AssignXAxis)->click();
    EXPECT_EQ(dialog.Rows()->topLevelItem(0)->text(1), QStringLiteral("X axis"));
    dialog.OkButton()->click();
    ASSERT_EQ(host.messenger.messages.size(), 2u);
    EXPECT_EQ(host.messenger.messages[1].text, kFEqualsX);
    EXPECT_TRUE(dialog.isVisible());
    // After two refusals the model still holds the starting constant: the clicks changed only the
    // dialog's copy.
    EXPECT_EQ(model.FirstObject()->valueAssign.KindAt(0), AssignConstant);

    dialog.KindButton(AssignYAxis)->click();
    dialog.OkButton()->click();
    // Still two messages, so x[1] on X with f on Y passed without a third one.
    EXPECT_EQ(host.messenger.messages.size(), 2u);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(model.FirstObject()->valueAssign.KindAt(0), AssignYAxis);
    // The write-back must leave currentObject pointing at an object that is in the model's list.
    EXPECT_EQ(model.currentObject, model.FirstObject());
}

TEST_F(ObjectDialogsUiTest, PropertiesControlsFollowTheTabAndTypedTextsReachOnlyTheClone)
{
    CModel& model = host.process.model;
    // Three coordinates and one parameter, so row 0 of the parameters tab is the single a entry.
    model.currentObject = Add("ball", 3, 1);
    CObjectPropertiesDlg dialog(Context(), kTabAParams, &host.frame);
    dialog.show();
    // A parameter can be a constant or a time here, but not a space axis, so only the space
    // buttons are disabled.
    EXPECT_FALSE(dialog.SpaceGroup()->isEnabled());
    EXPECT_TRUE(dialog.TimeGroup()->isEnabled());
    EXPECT_TRUE(dialog.ConstantEdit()->isEnabled());
    EXPECT_FALSE(dialog.TransformEdit()->isVisible());

    dialog.ConstantEdit()->clear();
    // keyClicks sends one key at a time, so the edit's text is read again after each character, as
    // with real typing.
    QTest::keyClicks(dialog.ConstantEdit(), QStringLiteral("2.5"));
    EXPECT_EQ(dialog.Rows()->topLevelItem(0)->text(1), QStringLiteral("2.500"));
    // Typed on to 2.5e999 key by key: 2.5e9 is still stored, 2.5e99 on is not finite and is
    // refused, so the row keeps the last finite value.
    QTest::keyClicks(dialog.ConstantEdit(), QStringLiteral("e999"));
    EXPECT_EQ(dialog.Rows()->topLevelItem(0)->text(1), QStringLiteral("2500000000.000"));
    // With the whole text selected, the first key typed replaces it.
    dialog.ConstantEdit()->selectAll();
    QTest::keyClicks(dialog.ConstantEdit(), QStringLiteral("2.5"));
    EXPECT_EQ(dialog.Rows()->topLevelItem(0)->text(1), QStringLiteral("2.500"));
    EXPECT_EQ(model.FirstObject()->paramAssign.entries[0].value, 0.0f);  // the clone only

    dialog.KindButton(AssignT2)->click();
    EXPECT_EQ(dialog.Rows()->topLevelItem(0)->text(1), QStringLiteral("T2 time"));
    EXPECT_FALSE(dialog.ConstantEdit()->isEnabled());
    // Choosing a time empties and disables the edit, yet the number typed before stays in the
    // clone, as the check after OK shows.
    EXPECT_TRUE(dialog.ConstantEdit()->text().isEmpty());

    // The transform tab swaps the controls: its own edit appears, while the constant edit and the
    // space buttons are hidden.
    dialog.Tabs()->setCurrentIndex(kTabTransform);
    EXPECT_TRUE(dialog.TransformEdit()->isVisible());
    EXPECT_FALSE(dialog.ConstantEdit()->isVisible());
    EXPECT_FALSE(dialog.SpaceGroup()->isVisible());
    ASSERT_EQ(dialog.Rows()->topLevelItemCount(), 9);
    dialog.Rows()->setCurrentItem(dialog.Rows()->topLevelItem(3));  // X rotate
    EXPECT_EQ(dialog.TransformEdit()->text(), QStringLiteral("0.000"));
    dialog.TransformEdit()->clear();
    QTest::keyClicks(dialog.TransformEdit(), QStringLiteral("45."));
    // The transform row shows the text just as typed, while a constant's row shows the parsed
    // number with three decimals.
    EXPECT_EQ(dialog.Rows()->topLevelItem(3)->text(1), QStringLiteral("45."));

    dialog.OkButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(model.FirstObject()->paramAssign.KindAt(0), AssignT2);
    // Kind and value are stored separately: the assignment is T2, and the constant 2.5 typed
    // earlier is written back with it.
    EXPECT_EQ(model.FirstObject()->paramAssign.entries[0].value, 2.5f);
    // Row 3 counts from 0 and Get(4) from 1, so both mean the same entry. The text "45." has
    // become the number 45.
    EXPECT_EQ(model.FirstObject()->transform.Get(4), 45.0f);
}

TEST_F(ObjectDialogsUiTest, PropertiesCancelChangesNothing)
{
    CModel& model = host.process.model;
    model.currentObject = Add("ball", 3);
    CObjectPropertiesDlg dialog(Context(), kTabXAssign, &host.frame);
    dialog.show();
    dialog.KindButton(AssignGroup)->click();
    // reject() is what Escape calls on a dialog. The clicked assignment is dropped with the clone,
    // without a question.
    dialog.reject();
    EXPECT_EQ(model.FirstObject()->coordAssign.KindAt(0), AssignXAxis);
    EXPECT_TRUE(host.messenger.messages.empty());
}

TEST_F(ObjectDialogsUiTest, CommaLocaleTypesAndShowsTheConstantWithAComma)
{
    // Held by pointer so that the locale can be put back before the last check, not only when the
    // test ends.
    auto comma = std::make_unique<testing::CommaLocale>();
    if (!comma->Active()) {
        GTEST_SKIP() << "no decimal-comma locale: install the locales package (de_DE sources)";
    }
    host.process.model.currentObject = Add("ball", 3, 1);
    {
        // The inner block destroys the dialog while the comma locale is still active, so the
        // locale does not change under it.
        CObjectPropertiesDlg dialog(Context(), kTabAParams, &host.frame);
        dialog.show();
        dialog.ConstantEdit()->clear();
        QTest::keyClicks(dialog.ConstantEdit(), QStringLiteral("2,5"));
        // The comma counts both ways: the typed text is read as 2.5, and the row prints that
        // number with a comma again.
        EXPECT_EQ(dialog.Rows()->topLevelItem(0)->text(1), QStringLiteral("2,500"));
        dialog.OkButton()->click();
    }
    comma.reset();  // back to the C locale
    EXPECT_EQ(host.process.model.FirstObject()->paramAssign.entries[0].value, 2.5f);
}

TEST_F(ObjectDialogsUiTest, AddObjectFromTheMenuRefusesATakenNameAndAddsTheCurrentObject)
{
    test::TempDir dir;
    const std::string path = dir.Write("shapes.qv", "ball(x[3], a[0]) { ball = 1; }\n");
    CModel& model = host.process.model;
    // Takes the name that the function in the file will propose, so the first OK has to be
    // refused.
    Add("ball", 3);
    host.chooser.answers = {path};
    // Checked first, because at() throws when the key is missing.
    ASSERT_TRUE(host.handlers.count(kCmdModelAddObject));

    WithModal<CAddObjectDlg>(
        [&] { host.handlers.at(kCmdModelAddObject)(); },
        [&](CAddObjectDlg& dialog) {
            // Until a source is chosen there is no function to pick or name, so those controls and
            // OK are disabled.
            EXPECT_TRUE(dialog.ShowPathCheck()->isChecked());
            EXPECT_FALSE(dialog.FunctionList()->isEnabled());
            EXPECT_FALSE(dialog.NameEdit()->isEnabled());
            EXPECT_FALSE(dialog.OkButton()->isEnabled());

            dialog.BrowseButton()->click();
            EXPECT_EQ(dialog.SourceList()->currentText(), QString::fromStdString(path));
            // Browsing alone fills the function list and proposes the function's name, which
            // enables OK.
            EXPECT_EQ(dialog.FunctionList()->currentText(), QStringLiteral("ball"));
            EXPECT_EQ(dialog.NameEdit()->text(), QStringLiteral("ball"));
            EXPECT_TRUE(dialog.OkButton()->isEnabled());
            dialog.ShowPathCheck()->click();
            EXPECT_EQ(dialog.SourceList()->currentText(), QStringLiteral("shapes.qv"));

            dialog.OkButton()->click();  // "ball" is taken
            // A failed ASSERT returns from this lambda only. WithModal then rejects the dialog, so
            // start() can return.
            ASSERT_EQ(host.messenger.messages.size(), 1u);
            EXPECT_EQ(host.messenger.messages[0].text, kDuplicateObjectName);
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(dialog.focusWidget(), dialog.NameEdit());

            dialog.NameEdit()->clear();
            QTest::keyClicks(dialog.NameEdit(), QStringLiteral(" "));
            // A single space counts as a name, since only an empty text disables OK.
            EXPECT_TRUE(dialog.OkButton()->isEnabled());
            dialog.NameEdit()->selectAll();
            QTest::keyClick(dialog.NameEdit(), Qt::Key_Backspace);
            EXPECT_FALSE(dialog.OkButton()->isEnabled());  // an empty name cannot be added
            QTest::keyClicks(dialog.NameEdit(), QStringLiteral("ball2"));
            dialog.OkButton()->click();
            EXPECT_FALSE(dialog.isVisible());
        });
    ASSERT_EQ(model.Count(), 2);
    EXPECT_EQ(model.currentObject, model.FindObject("ball2"));
    // The full path is stored, although the dialog was showing only the file name when OK was
    // clicked.
    EXPECT_EQ(model.currentObject->sourcePath, path);
    EXPECT_GT(host.updatesAsked, 0);  // the menu's first item follows the new object
}

TEST_F(ObjectDialogsUiTest, ObjectsWindowIsSingleFollowsItsSelectionAndClosesItsFlag)
{
    CModel& model = host.process.model;
    // Added in the order b, a, while the window lists a first: its rows are sorted by name.
    Add("b", 3);
    model.currentObject = Add("a", 3);
    ASSERT_TRUE(host.windowOpen);
    EXPECT_FALSE(host.windowOpen());

    host.handlers.at(kCmdModelObjects)();
    // The QPointer lets the test see later when the window object is really deleted.
    QPointer<CModelObjectsDlg> window = module.ObjectsWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(host.windowOpen());
    host.handlers.at(kCmdModelObjects)();
    EXPECT_EQ(module.ObjectsWindow(), window.data());  // one window only

    QListWidget* list = window->List();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("a"));
    EXPECT_EQ(list->selectedItems().size(), 1);
    EXPECT_TRUE(list->item(0)->isSelected());
    EXPECT_TRUE(window->PropertiesButton()->isEnabled());
    list->selectAll();
    // Properties works on one object, so two selected rows disable it, while Remove accepts
    // several.
    EXPECT_FALSE(window->PropertiesButton()->isEnabled());
    EXPECT_TRUE(window->RemoveButton()->isEnabled());
    EXPECT_EQ(model.currentObject, model.FindObject("a"));  // selecting does not change it

    // The answer is for the confirmation question. No leaves both the model and the list as they
    // were.
    host.messenger.script = {kAnswerNo};
    window->RemoveAllButton()->click();
    EXPECT_EQ(model.Count(), 2);
    EXPECT_EQ(list->count(), 2);

    list->clearSelection();
    // Row 1 is b, so removing it leaves a, the current object, alone.
    list->item(1)->setSelected(true);
    host.messenger.script = {kAnswerYes};
    window->RemoveButton()->click();
    EXPECT_EQ(model.Count(), 1);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("a"));

    // Properties opens on the current object, on the "X assign" tab.
    WithModal<CObjectPropertiesDlg>([&] { window->PropertiesButton()->click(); },
                                    [&](CObjectPropertiesDlg& dialog) {
                                        EXPECT_EQ(dialog.Tabs()->currentIndex(), kTabXAssign);
                                        EXPECT_EQ(dialog.ObjectList()->currentText(),
                                                  QStringLiteral("a"));
                                        dialog.KindButton(AssignT1)->click();
                                        dialog.OkButton()->click();
                                    });
    EXPECT_EQ(model.FindObject("a")->coordAssign.KindAt(0), AssignT1);

    host.messenger.script = {kAnswerYes};
    window->RemoveAllButton()->click();
    EXPECT_EQ(model.Count(), 0);
    EXPECT_EQ(list->count(), 0);
    // An empty list leaves nothing to remove, but new objects can still be added.
    EXPECT_FALSE(window->RemoveAllButton()->isEnabled());
    EXPECT_TRUE(window->AddNewButton()->isEnabled());
    EXPECT_TRUE(host.windowOpen());  // "&Objects" stays while the window is open

    window->CloseButton()->click();
    EXPECT_FALSE(host.windowOpen());
    // The module forgets the window as soon as it closes. The window object itself may be deleted
    // a little later from the event loop, hence the wait.
    EXPECT_EQ(module.ObjectsWindow(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000));

    host.handlers.at(kCmdModelObjects)();  // a new window, which Escape closes as well
    window = module.ObjectsWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->List()->count(), 0);
    QTest::keyClick(window.data(), Qt::Key_Escape);
    EXPECT_FALSE(host.windowOpen());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000));
}

TEST_F(ObjectDialogsUiTest, PropertyCommandsOpenTheirTabs)
{
    host.process.model.currentObject = Add("ball", 3);
    // Pairs a menu command with the tab on which its dialog must open.
    const std::vector<std::pair<int, int>> commands = {{kCmdModelXAssign, kTabXAssign},
                                                       {kCmdModelFAssign, kTabFAssign},
                                                       {kCmdModelParameters, kTabAParams},
                                                       {kCmdModelTransform, kTabTransform}};
    for (const auto& [id, tab] : commands) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(host.handlers.count(id));
        // A lambda cannot portably capture a structured binding before C++20, so id, and tab
        // below, are copied into variables of the lambda's own.
        WithModal<CObjectPropertiesDlg>([&, id = id] { host.handlers.at(id)(); },
                                        [&, tab = tab](CObjectPropertiesDlg& dialog) {
                                            EXPECT_EQ(dialog.Tabs()->currentIndex(), tab);
                                            EXPECT_EQ(
                                                dialog.Tabs()->tabText(tab),
                                                QString::fromUtf8(kObjectPropertiesTabNames[tab]));
                                        });
    }
}

}  // namespace
}  // namespace quarvel
