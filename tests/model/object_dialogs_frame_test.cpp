// The objects module in the real main frame: the Model menu's first item and the property
// commands follow the model and the objects window, and choosing them opens the dialogs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include "app/command_ids.h"
#include "app/process.h"
#include "app/ui/main_frame.h"
#include "app/ui/modeller_app.h"
#include "model/ui/object_properties_dlg.h"
#include "model/ui/objects_module.h"
#include "sources/file_chooser.h"
#include "sources/messenger.h"
#include "tests/model/model_fixture.h"

namespace quarvel {
namespace {

class ObjectDialogsFrameTest : public ::testing::Test
{
protected:
    // The raw module pointer is taken before the move, since owned is empty afterwards. The module
    // is added before InitInstance, so it is already there when the application starts up.
    void SetUp() override
    {
        app = std::make_unique<CModellerApp>(process, messenger, chooser);
        auto owned = std::make_unique<CObjectsModule>();
        module = owned.get();
        app->AddModule(std::move(owned));
        ASSERT_TRUE(app->InitInstance({}));
    }
    void TearDown() override { app->ExitInstance(); }

    CMainFrame* Frame() { return app->MainFrame(); }
    // Emitting aboutToShow runs the menu's update without popping it up. The first action is read
    // only after that, so callers must fetch it again whenever they expect the menu to have
    // changed.
    QAction* ModelMenuFirst()
    {
        QMenu* model = Frame()->TopMenu(QStringLiteral("&Model"));
        emit model->aboutToShow();
        return model->actions().front();
    }

    // These three are declared before app and so destroyed after it; the application is built on
    // them and must go first.
    QuarvelProcess process;
    RecordingMessenger messenger;
    ScriptedFileChooser chooser;
    std::unique_ptr<CModellerApp> app;
    CObjectsModule* module = nullptr;  // owned by app
};

TEST_F(ObjectDialogsFrameTest, ModelMenuFollowsTheModelAndTheObjectsWindow)
{
    QAction* first = ModelMenuFirst();
    EXPECT_EQ(first->text(), QStringLiteral("&Add Object"));
    EXPECT_TRUE(first->isEnabled());
    for (int id : {kCmdModelXAssign, kCmdModelFAssign, kCmdModelParameters, kCmdModelTransform}) {
        EXPECT_FALSE(Frame()->Action(id)->isEnabled()) << id;
    }

    CompiledObjectPtr f = test::MakeFunction("ball", 3, 0);
    // Adding an object does not stand in for choosing one here: the test makes it current itself.
    process.model.currentObject = process.model.AddCompiledObject("ball", "", *f);
    first = ModelMenuFirst();
    EXPECT_EQ(first->text(), QStringLiteral("&Objects"));
    EXPECT_TRUE(Frame()->Action(kCmdModelTransform)->isEnabled());

    bool shown = false;
    // The timer is queued before the command because trigger() does not return while the modal
    // dialog is open. The callback then runs inside the dialog's event loop, waits up to five
    // seconds for it to appear, notes the tab and rejects it. With no dialog of this type, shown
    // stays false.
    QTimer::singleShot(0, Frame(), [&] {
        (void)QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000);
        if (auto* dialog = qobject_cast<CObjectPropertiesDlg*>(QApplication::activeModalWidget())) {
            shown = dialog->Tabs()->currentIndex() == kTabTransform;
            dialog->reject();
        }
    });
    Frame()->Action(kCmdModelTransform)->trigger();
    EXPECT_TRUE(shown);

    first->trigger();  // "&Objects"
    ASSERT_NE(module->ObjectsWindow(), nullptr);
    // The answer must be scripted before the click, which asks its question and acts on the reply
    // at once.
    messenger.script = {kAnswerYes};
    module->ObjectsWindow()->RemoveAllButton()->click();
    EXPECT_EQ(process.model.Count(), 0);
    EXPECT_EQ(ModelMenuFirst()->text(), QStringLiteral("&Objects"));  // the window is open
    EXPECT_FALSE(Frame()->Action(kCmdModelXAssign)->isEnabled());

    // With the model already empty, closing the window is the one change left that can turn the
    // item back to adding.
    module->ObjectsWindow()->CloseButton()->click();
    EXPECT_EQ(ModelMenuFirst()->text(), QStringLiteral("&Add Object"));
}

}  // namespace
}  // namespace quarvel
