// The help module through a scripted host: Help > Contents and Shift+F1 are enabled and open the
// guide; links, anchors, Back and Forward, the page search, a missing page and a missing guide.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QtTest/QtTest>

#include "app/command_ids.h"
#include "app/process.h"
#include "docs/ui/help_module.h"
#include "sources/file_chooser.h"
#include "sources/messenger.h"

namespace quarvel {
namespace {

// Stands in for the main window's side of the module interface. It stores the handlers and update
// functions the module registers, by command id, so a test can run a command directly without
// menus or key presses.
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
    // The help tests do not use this callback, so it is dropped.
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

const QString kGuide = QStringLiteral(QUARVEL_SOURCE_DIR "/docs/guide");

// The page as rendered, without markup, so tests can compare its opening words with a heading.
QString PageText(CHelpWindow& w)
{
    return w.Browser()->toPlainText();
}

// The first default folder does not exist, so each test using the defaults also depends on the
// search going on to the second. The host is declared before the module and therefore outlives it.
// TearDown uninstalls even when an ASSERT ended the test early.
class HelpModuleTest : public ::testing::Test
{
protected:
    explicit HelpModuleTest(QStringList dirs = {QStringLiteral("/nonexistent/guide"), kGuide})
        : module(std::move(dirs))
    {
    }
    void SetUp() override { module.Install(host); }
    void TearDown() override { module.Uninstall(); }

    ScriptedHost host;
    CHelpModule module;
};

TEST_F(HelpModuleTest, ContentsIsEnabledAndOpensTheGuideFoundInTheSecondFolder)
{
    EXPECT_EQ(module.GuideDir(), QDir(kGuide).absolutePath());
    for (int id : {kCmdHelpContents, kCmdHelpContext}) {
        // The at call throws if the module registered nothing for the id, which GoogleTest reports
        // as a failure.
        EXPECT_TRUE(host.updates.at(id)(UiState{}).enabled);
    }
    host.handlers.at(kCmdHelpContents)();
    // An ASSERT, because the next lines dereference the window.
    ASSERT_NE(module.Window(), nullptr);
    EXPECT_TRUE(module.Window()->isVisible());
    EXPECT_TRUE(PageText(*module.Window()).startsWith(QStringLiteral("Quarvel user's guide")));
}

TEST_F(HelpModuleTest, LinksAnchorsBackAndForward)
{
    module.OnContents();
    CHelpWindow& w = *module.Window();
    // A small window makes the long page need scrolling; otherwise the scroll bar could stay at 0
    // with the heading in view.
    w.resize(600, 400);
    w.ShowPage(QStringLiteral("builtins.md"), QStringLiteral("qvtaperz"));
    // Lets pending layout and scroll events run before the position is read.
    QCoreApplication::processEvents();
    // The view starts at the entry's heading, far down the page.
    EXPECT_GT(w.Browser()->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(PageText(w).contains(QStringLiteral("qvtaperz(p: A, a0: R, a1: R, s0: R, s1: R)")));

    // The history holds the contents page and then the built-ins page, so one step back and one
    // forward visit both.
    w.Browser()->backward();
    EXPECT_TRUE(PageText(w).startsWith(QStringLiteral("Quarvel user's guide")));
    w.Browser()->forward();
    EXPECT_TRUE(PageText(w).startsWith(QStringLiteral("Built-in functions")));
}

TEST_F(HelpModuleTest, SearchFindsTextInThePageAndSaysWhenItIsNot)
{
    module.OnContents();
    CHelpWindow& w = *module.Window();
    EXPECT_TRUE(w.FindInPage(QStringLiteral("cheat sheet")));
    // The match is left selected in the browser. Lowering it first lets the page write the words
    // in any case.
    EXPECT_EQ(w.Browser()->textCursor().selectedText().toLower(), QStringLiteral("cheat sheet"));
    EXPECT_TRUE(w.FindInPage(QStringLiteral("cheat sheet")));  // wraps to the first again
    EXPECT_FALSE(w.FindInPage(QStringLiteral("no such words here")));
}

TEST_F(HelpModuleTest, MissingPageShowsNotFound)
{
    module.OnContents();
    CHelpWindow& w = *module.Window();
    w.ShowPage(QStringLiteral("no_such_page.md"));
    EXPECT_TRUE(PageText(w).startsWith(QStringLiteral("Page not found")));
    EXPECT_TRUE(PageText(w).contains(QStringLiteral("no_such_page.md")));
}

TEST_F(HelpModuleTest, ContextHelpOpensTheBuiltinUnderTheCursor)
{
    // The frame is the parent, but the editor is a local object. It is destroyed first and leaves
    // the frame's child list, so it is not deleted twice.
    QPlainTextEdit editor(&host.frame);
    editor.setPlainText(QStringLiteral("ball = QVSphere(x, c, 2);"));
    host.frame.show();
    editor.setFocus();
    QTextCursor c = editor.textCursor();
    // Position 10 lies between S and p of QVSphere, which starts at 7, so the cursor is inside the
    // word and not at its edge.
    c.setPosition(10);
    editor.setTextCursor(c);
    // Focus may arrive only once events have run, so the test waits up to 5 seconds before it asks
    // for context help.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == &editor; }, 5000));
    host.handlers.at(kCmdHelpContext)();
    ASSERT_NE(module.Window(), nullptr);
    // The fragment is the anchor after # in the address. It is lower case although the editor text
    // has capitals.
    EXPECT_EQ(module.Window()->Browser()->source().fragment(), QStringLiteral("qvsphere"));
}

const QString kNoGuide = QStringLiteral("/nonexistent/quarvel/guide");

// Passes a list with only a missing folder, so the same fixture runs without a guide.
class MissingGuideTest : public HelpModuleTest
{
protected:
    MissingGuideTest() : HelpModuleTest({kNoGuide}) {}
};

TEST_F(MissingGuideTest, SaysWhereItLookedAndDoesNotFail)
{
    EXPECT_TRUE(module.GuideDir().isEmpty());
    // Opening the contents still has to make a window, because the reader learns there which
    // folder was searched.
    module.OnContents();
    CHelpWindow& w = *module.Window();
    EXPECT_FALSE(w.HasGuide());
    EXPECT_TRUE(PageText(w).startsWith(QStringLiteral("The user's guide is missing")));
    EXPECT_TRUE(PageText(w).contains(kNoGuide));
    w.ShowPage(QStringLiteral("builtins.md"));  // still the message
    EXPECT_TRUE(PageText(w).startsWith(QStringLiteral("The user's guide is missing")));
}

}  // namespace
}  // namespace quarvel
