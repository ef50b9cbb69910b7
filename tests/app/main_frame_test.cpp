#include "app/ui/main_frame.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QStatusBar>
#include <QStringDecoder>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QUrl>

#include "app/instance_socket.h"
#include "app/process.h"
#include "app/ui/app_icon.h"
#include "app/ui/modeller_app.h"
#include "app/ui/qvl_doc.h"
#include "app/ui/qvl_view.h"
#include "app/ui/tab_stops_dlg.h"
#include "app/ui/tool_icons.h"
#include "sources/file_chooser.h"
#include "sources/messenger.h"
#include "sources/ui/builtin_reference_dlg.h"
#include "test_files.h"

namespace quarvel {
namespace {

const char kBall[] = "ball(x[3], a[0])\n{\n  ball = 4 - x[1]*x[1] - x[2]*x[2] - x[3]*x[3];\n}\n";

// Runs the event loop until done() holds or a few seconds pass.
template <typename F>
bool WaitUntil(F done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 5000) {
            return false;
        }
        // Without waiting flags this returns as soon as nothing is pending, or after about 20 ms
        // of work, so done() is asked again soon and the 5000 ms limit holds even when no event
        // comes.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A subsystem as the shell sees it: a command with a rule over the module's own state, the
// Model objects window's open flag, an exit veto and a record of what the frame asked.
class TestModule : public IModule
{
public:
    // Read in Install(), so a test that wants another command must set it before InitInstance().
    int command = kCmdViewFrame;
    CommandState state;  // what the command's rule answers
    int runs = 0;
    bool objectsWindowOpen = false;
    bool rendering = false;  // refuses the exit while set
    // Not owned, and null means no record is kept. Modules may share one vector, which then shows
    // the order of calls between them.
    std::vector<std::string>* log = nullptr;
    const char* name = "module";
    // Null until Install() has run; CanClose() needs it when rendering is set.
    ModuleHost* host = nullptr;

    // The handlers capture this and read the fields each time they are asked, so a test can change
    // state or objectsWindowOpen after the module is installed. The module therefore has to live
    // as long as the host may call them.
    void Install(ModuleHost& h) override
    {
        host = &h;
        Note("install");
        h.SetCommandHandler(command, [this] { ++runs; });
        h.SetCommandUpdate(command, [this](const UiState&) { return state; });
        h.SetObjectsWindowOpen([this] { return objectsWindowOpen; });
    }
    // The module explains its refusal itself, through the host's messenger; the caller gets only
    // the false that ends the exit.
    bool CanClose() override
    {
        Note("can close");
        if (rendering) {
            host->Msg().Ask("The exit function is disallowed when the rendering proccess active",
                            MsgIcon::kNone, MsgButtons::kOk);
        }
        return !rendering;
    }
    void Uninstall() override { Note("uninstall"); }

private:
    void Note(const char* what)
    {
        if (log != nullptr) {
            log->push_back(std::string(name) + " " + what);
        }
    }
};

// The process, messenger and chooser are declared before app because the application works on
// these very objects: members are destroyed in reverse order, so app goes first. A test that wants
// to start the program twice keeps them, and with them the temporary files, across both runs.
class FrameTest : public ::testing::Test
{
protected:
    test::TempFiles files;
    QuarvelProcess process;
    RecordingMessenger messenger;
    ScriptedFileChooser chooser;
    std::unique_ptr<CModellerApp> app;
    TestModule* module = nullptr;  // owned by app

    // Builds the application with one TestModule and starts it. The module is added before
    // InitInstance(), which is where modules get installed, and the raw pointer is taken before
    // ownership moves to app.
    void Start(const QStringList& args = {}, AppOptions options = {})
    {
        // The new application is constructed before the assignment destroys an old one, so a test
        // that restarts calls app.reset() first; otherwise both would exist for a moment, and the
        // old one would not yet have stored its settings.
        app = std::make_unique<CModellerApp>(process, messenger, chooser, options);
        auto owned = std::make_unique<TestModule>();
        module = owned.get();
        app->AddModule(std::move(owned));
        // Kept instead of asserted here, because a start that fails is a result one of the tests
        // expects.
        started = app->InitInstance(args);
    }
    CMainFrame* Frame() { return app->MainFrame(); }
    QString Q(const std::string& s) { return QString::fromStdString(s); }
    std::vector<QString> Titles()
    {
        std::vector<QString> t;
        for (CQvlDoc* d : app->Documents()) {
            t.push_back(d->Title());
        }
        return t;
    }
    // Emits the signal Qt sends just before a menu pops up, so that the frame prepares the menu's
    // items without a popup appearing on the screen.
    QMenu* ModelMenuOpened()
    {
        QMenu* model = Frame()->TopMenu(QStringLiteral("&Model"));
        emit model->aboutToShow();
        return model;
    }

    bool started = false;
};

TEST_F(FrameTest, StartsWithUntitled1WhichAnOpenedFileReplaces)
{
    Start();
    ASSERT_TRUE(started);
    EXPECT_TRUE(Frame()->isVisible());
    EXPECT_EQ(Titles(), std::vector<QString>{QStringLiteral("Untitled1")});
    ASSERT_NE(app->ReferenceWindow(), nullptr);
    EXPECT_FALSE(app->ReferenceWindow()->isVisible());
    EXPECT_EQ(Frame()->MenuResource(), kMenuDocument);
    EXPECT_EQ(Frame()->windowTitle(), QStringLiteral("Quarvel for Windows - Untitled1"));

    // Untitled1 has not been touched, so the opened file takes its place and the list still holds
    // one document.
    ASSERT_NE(app->OpenDocumentFile(Q(files.Write("ball.qv", kBall))), nullptr);
    EXPECT_EQ(Titles(), std::vector<QString>{QStringLiteral("ball.qv")});

    // A touched first document stays; names keep counting.
    app->NewDocument()->View()->insertPlainText(QStringLiteral("typed"));
    ASSERT_NE(app->OpenDocumentFile(Q(files.Write("b.qv", kBall))), nullptr);
    // The new document is Untitled2 although Untitled1 is gone: the number is not given out again.
    // The typed text keeps it from being replaced by b.qv.
    EXPECT_EQ(Titles(),
              (std::vector<QString>{QStringLiteral("ball.qv"), QStringLiteral("Untitled2"),
                                    QStringLiteral("b.qv")}));
    // Opening an open file again activates it.
    EXPECT_EQ(app->OpenDocumentFile(Q(files.Path("ball.qv"))), app->Documents()[0]);
    // Still three, so the second request for ball.qv added nothing.
    EXPECT_EQ(app->Documents().size(), 3u);
}

TEST_F(FrameTest, TypedIntoUntitled1KeepsIt)
{
    Start();
    // One typed character is enough to make the first document worth keeping.
    app->Documents()[0]->View()->insertPlainText(QStringLiteral("x"));
    app->OpenDocumentFile(Q(files.Write("ball.qv", kBall)));
    EXPECT_EQ(Titles(),
              (std::vector<QString>{QStringLiteral("Untitled1"), QStringLiteral("ball.qv")}));
}

TEST_F(FrameTest, CommandLineFileOpensAndAFailedOneEndsStartUp)
{
    Start({Q(files.Write("ball.qv", kBall))});
    ASSERT_TRUE(started);
    EXPECT_EQ(Titles(), std::vector<QString>{QStringLiteral("ball.qv")});
    EXPECT_EQ(app->Recent().Entries().front(), files.Path("ball.qv"));

    // The recent-file list lives in the private settings file and comes back at the next start.
    app.reset();
    // The messenger outlives the application, so messages of the first run would otherwise be
    // counted in the second.
    messenger.messages.clear();
    // A file that cannot be opened makes InitInstance() return false after one message that names
    // it. The failed name does not reach the front of the recent list, where ball.qv from the
    // first run still stands.
    Start({Q(files.Path("missing.qv"))});
    EXPECT_FALSE(started);
    ASSERT_EQ(messenger.messages.size(), 1u);
    EXPECT_NE(messenger.messages[0].text.find("missing.qv"), std::string::npos);
    EXPECT_EQ(app->Recent().Entries().front(), files.Path("ball.qv"));
}

TEST_F(FrameTest, MenuBarAndModelMenuFirstItem)
{
    Start();
    QMenu* model = ModelMenuOpened();
    EXPECT_EQ(model->actions().front()->text(), QStringLiteral("&Add Object"));
    EXPECT_FALSE(model->actions().front()->isEnabled());  // its dialog is not part of the shell
    // An empty handler will do: what keeps the item gray here is only that none is registered.
    Frame()->SetCommandHandler(kCmdModelAddObject, [] {});
    model = ModelMenuOpened();
    EXPECT_TRUE(model->actions().front()->isEnabled());

    // The first item reads "&Objects" if the model holds an object or the objects window is open,
    // and "&Add Object" if neither is the case. The steps below try each condition alone: one
    // object with the window closed, then an empty model with the window open, then neither.
    ASSERT_NE(process.model.AddObject(process.cache, "", "ball", files.Write("ball.qv", kBall)),
              nullptr);
    EXPECT_EQ(ModelMenuOpened()->actions().front()->text(), QStringLiteral("&Objects"));
    process.model.RemoveAllObjects();
    module->objectsWindowOpen = true;
    EXPECT_EQ(ModelMenuOpened()->actions().front()->text(), QStringLiteral("&Objects"));
    module->objectsWindowOpen = false;
    EXPECT_EQ(ModelMenuOpened()->actions().front()->text(), QStringLiteral("&Add Object"));

    // Closing the last document switches to the menu without Edit and Window.
    EXPECT_NE(Frame()->TopMenu(QStringLiteral("&Edit")), nullptr);
    app->CloseDocument(app->Documents()[0]);
    // The menu may be exchanged only once the event loop runs, so the test waits for it instead of
    // expecting it straight after CloseDocument().
    EXPECT_TRUE(WaitUntil([&] { return Frame()->MenuResource() == kMenuNoDocument; }));
    EXPECT_EQ(Frame()->TopMenu(QStringLiteral("&Edit")), nullptr);
    EXPECT_FALSE(Frame()->Action(kCmdRunCompile)->isEnabled());
    EXPECT_EQ(Frame()->windowTitle(), QStringLiteral("Quarvel for Windows"));
}

TEST_F(FrameTest, RayTracingPopupFollowsTheModel)
{
    Start();
    QMenu* ray = nullptr;
    // The popups are searched by title among all menus below the frame, since they are not
    // top-level menus; ray stays null if the title is not found, which the assertion after the
    // loop catches.
    for (QMenu* m : Frame()->findChildren<QMenu*>()) {
        if (m->title() == QStringLiteral("&Ray Tracing")) {
            ray = m;
        }
        if (m->title() == QStringLiteral("&Polygonization")) {
            // Unlike ray tracing, this popup is open to use even while the model is empty.
            EXPECT_TRUE(m->isEnabled());
        }
    }
    ASSERT_NE(ray, nullptr);
    EXPECT_FALSE(ray->isEnabled());
    process.model.AddObject(process.cache, "", "ball", files.Write("ball.qv", kBall));
    // The object went into the model directly and not through a command, so the frame is told to
    // look at its update rules again.
    Frame()->UpdateCommandUI();
    EXPECT_TRUE(ray->isEnabled());
}

TEST_F(FrameTest, TabWidthReachesEveryViewAndTheDialogRefusesOutOfRange)
{
    Start();
    app->NewDocument();
    app->SetTabWidth(8);
    for (CQvlDoc* doc : app->Documents()) {
        // A width of 8 characters at four dialog units each gives 32. The distance in pixels is
        // worked out from the view's own font, as 8 average character widths.
        EXPECT_EQ(doc->View()->TabStopDialogUnits(), 32u);
        EXPECT_DOUBLE_EQ(doc->View()->tabStopDistance(),
                         QFontMetricsF(doc->View()->font()).averageCharWidth() * 8);
    }
    EXPECT_EQ(app->NewDocument()->View()->TabStopDialogUnits(), 32u);  // new views too

    CTabStopsDlg dialog(8, messenger);
    dialog.show();
    // The values just outside the range 1 to 20, and a text that is no number. Each must leave the
    // dialog open with one message, so the same dialog can be used for the next value.
    for (const char* bad : {"0", "21", "x"}) {
        SCOPED_TRACE(bad);
        messenger.messages.clear();
        dialog.Edit()->setText(QString::fromLatin1(bad));
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible());
        ASSERT_EQ(messenger.messages.size(), 1u);
        EXPECT_EQ(messenger.messages[0].text, "Please enter an integer between 1 and 20.");
    }
    dialog.Edit()->setText(QStringLiteral("3"));
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Width(), 3u);
}

TEST_F(FrameTest, ExitIsRefusedWhileARenderRunsAndAsksToSaveOtherwise)
{
    Start();
    // The document is modified from the start, so the single message counted below also shows that
    // the save question is not reached while the module refuses.
    app->Documents()[0]->View()->insertPlainText(QStringLiteral("x"));
    module->rendering = true;
    EXPECT_FALSE(Frame()->close());
    ASSERT_EQ(messenger.messages.size(), 1u);
    EXPECT_EQ(messenger.messages[0].text,
              "The exit function is disallowed when the rendering proccess active");
    EXPECT_EQ(messenger.messages[0].icon, MsgIcon::kNone);  // a plain box with OK
    EXPECT_EQ(messenger.messages[0].buttons, MsgButtons::kOk);
    EXPECT_TRUE(Frame()->isVisible());

    module->rendering = false;
    // With the refusal lifted the modified document brings up the save question. Cancel keeps the
    // frame open, and No closes it without saving.
    messenger.script = {kAnswerCancel};
    EXPECT_FALSE(Frame()->close());
    EXPECT_EQ(messenger.messages.back().text, "Save changes to Untitled1?");
    messenger.script = {kAnswerNo};
    EXPECT_TRUE(Frame()->close());
}

TEST_F(FrameTest, CompileShowsTheErrorAndPutsTheCursorOnIt)
{
    Start({Q(files.Write("bad.qv", "f(x[3], a[0])\n{\n  f = 1\n  g = 2;\n}\n"))});
    ASSERT_TRUE(Frame()->Dispatch(kCmdRunCompile));
    ASSERT_EQ(messenger.messages.size(), 1u);
    EXPECT_NE(messenger.messages[0].text.find("Line: 4"), std::string::npos);
    const QTextCursor cursor = app->Documents()[0]->View()->textCursor();
    EXPECT_EQ(cursor.blockNumber(), 3);
    EXPECT_EQ(cursor.positionInBlock(), 2);

    // A new document is saved under the name the user gives, then compiled and added.
    CQvlDoc* doc = app->NewDocument();
    doc->View()->setPlainText(QString::fromLatin1(kBall));
    chooser.answers = {files.Path("fresh.qv")};
    // Both the file name and the answer have to be ready now, because Dispatch() saves, compiles
    // and adds the object within one call.
    messenger.script = {kAnswerYes};
    ASSERT_TRUE(Frame()->Dispatch(kCmdRunCompile));
    EXPECT_EQ(files.Read("fresh.qv"), kBall);
    // One object and not two: bad.qv failed to compile and added nothing.
    EXPECT_EQ(process.model.Count(), 1);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->Title(), QStringLiteral("fresh.qv"));
}

TEST_F(FrameTest, AwkwardFilesGiveAMessageOrAWorkingEditor)
{
    Start();
    struct Row
    {
        const char* name;
        // Holds the bytes as a std::string because one row contains a zero byte. That row passes
        // its length of 4, without which the string would end after the f.
        std::string bytes;
        bool opens;
        const char* messagePart;  // nullptr: no message
    } rows[] = {
        {"binary.qv", std::string("f\0\1\2", 4), false, "is not a text file"},
        {"stray.qv", "a = 1;\rb = 2;\n", true, "carriage returns"},
        {"crlf.qv", "a\r\nb\r\n", true, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        messenger.messages.clear();
        CQvlDoc* doc = app->OpenDocumentFile(Q(files.Write(r.name, r.bytes)));
        // Whether a file opens and whether a message appears are checked apart, since stray.qv
        // does both: it opens and still tells the user about its line ends.
        EXPECT_EQ(doc != nullptr, r.opens);
        if (r.messagePart == nullptr) {
            EXPECT_TRUE(messenger.messages.empty());
        } else {
            ASSERT_EQ(messenger.messages.size(), 1u);
            EXPECT_NE(messenger.messages[0].text.find(r.messagePart), std::string::npos);
        }
    }
    messenger.messages.clear();
    EXPECT_EQ(app->OpenDocumentFile(Q(files.Path(""))), nullptr);  // the folder itself
    EXPECT_EQ(messenger.messages.size(), 1u);
    // A pipe is refused at once instead of waiting for a writer.
    ASSERT_EQ(::mkfifo(files.Path("pipe.qv").c_str(), 0600), 0);
    EXPECT_EQ(app->OpenDocumentFile(Q(files.Path("pipe.qv"))), nullptr);
    // The list was not cleared after the folder, so two means one message for the folder and one
    // for the pipe.
    EXPECT_EQ(messenger.messages.size(), 2u);

    // A stray carriage return becomes a line end and the document counts as changed.
    CQvlDoc* stray = app->OpenDocumentFile(Q(files.Path("stray.qv")));
    EXPECT_TRUE(stray->IsModified());
    // In "a = 1;\rb = 2;\n" the carriage return ends the first line and the line feed the second,
    // and the empty block after the last line end makes three.
    EXPECT_EQ(stray->View()->document()->blockCount(), 3);

    // Saving keeps carriage-return/line-feed line ends.
    CQvlDoc* crlf = app->OpenDocumentFile(Q(files.Path("crlf.qv")));
    crlf->View()->moveCursor(QTextCursor::End);
    crlf->View()->insertPlainText(QStringLiteral("c\n"));
    ASSERT_TRUE(app->SaveDocument(crlf, false));
    // The typed "c\n" has a bare line feed in the editor; on saving it gets the same two-byte
    // ending as the lines read from the file.
    EXPECT_EQ(files.Read("crlf.qv"), "a\r\nb\r\nc\r\n");

    // A large file opens without colouring.
    std::string big;
    // Grows the text to at least 5 * 1024 * 1024 = 5242880 bytes, a size at which the view must
    // have its colouring turned off.
    while (big.size() < 5u * 1024 * 1024) {
        big += "  y = qvsphere(x, c, 2.5) & qvbox(x, c, 3); -- a line of a big file\n";
    }
    CQvlDoc* large = app->OpenDocumentFile(Q(files.Write("big.qv", big)));
    ASSERT_NE(large, nullptr);
    EXPECT_FALSE(large->View()->Highlighting());
}

TEST_F(FrameTest, FilesComeBackByteForByteInTheirEncoding)
{
    Start();
    // Each row is written, opened, compared with what the editor shows, and saved unchanged. The
    // documents stay open afterwards, and the second table below goes on with them.
    struct Row
    {
        const char* name;
        // The encoding is judged over the whole file. In latin1.qv the byte E9 before a z is not
        // valid UTF-8, so each byte is one character. In mixed.qv a single stray E9 has the same
        // effect, and the valid pair C3 A9 shows as two characters. In bom.qv the first byte order
        // mark is taken off and the second is kept as a character. In lastbyte.qv the file ends in
        // the middle of a UTF-8 sequence, and those two bytes must survive.
        std::string bytes;
        // The utf8.qv row has a no-break space and a line separator inside its first line.
        // QTextDocument::toPlainText() turns them into a blank and a line end, so a save that
        // relied on it would not give the bytes back.
        const char* shown;  // the first line as the editor shows it, UTF-8
    } rows[] = {
        {"ascii.qv", "a = 1;\n", "a = 1;"},
        {"utf8.qv", "-- B\xC3\xA9zier \xE2\x82\xAC\xC2\xA0\xE2\x80\xA8.\r\nb\r\n",
         "-- B\xC3\xA9zier \xE2\x82\xAC\xC2\xA0\xE2\x80\xA8."},
        {"latin1.qv", "-- B\xE9zier\xA0\n", "-- B\xC3\xA9zier\xC2\xA0"},
        {"mixed.qv", "-- \xC3\xA9 \xE9\n", "-- \xC3\x83\xC2\xA9 \xC3\xA9"},
        {"bom.qv", "\xEF\xBB\xBF\xEF\xBB\xBF-- \xC3\xA9\n", "\xEF\xBB\xBF-- \xC3\xA9"},
        {"lastbyte.qv", "a\n\xE2\x82", "a"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        messenger.messages.clear();
        CQvlDoc* doc = app->OpenDocumentFile(Q(files.Write(r.name, r.bytes)));
        ASSERT_NE(doc, nullptr);
        // Decoded keeping a leading U+FEFF, which fromUtf8 would drop.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        EXPECT_EQ(doc->View()->document()->firstBlock().text(), QString(utf8(r.shown)));
        ASSERT_TRUE(app->SaveDocument(doc, false));
        EXPECT_TRUE(messenger.messages.empty());
        EXPECT_EQ(files.Read(r.name), r.bytes);
    }

    // What the user types beyond ASCII: UTF-8 in a UTF-8 (or ASCII, or new) file, its byte in an
    // 8-bit file, and the '?' question only where the file cannot hold it.
    struct Typed
    {
        const char* name;
        const char* typed;  // UTF-8
        // The rows depend on their order, as each types into the document the earlier ones left.
        // The second latin1.qv row therefore expects the E9 typed by the first one, followed by
        // its own '?'.
        std::string saved;
        bool asked;
    } typed[] = {
        {"ascii.qv", "\xC3\xA9", "a = 1;\n\xC3\xA9", false},
        {"latin1.qv", "\xC3\xA9", "-- B\xE9zier\xA0\n\xE9", false},
        {"latin1.qv", "\xCF\x80", "-- B\xE9zier\xA0\n\xE9?", true},
        {"bom.qv", "\xCF\x80", "\xEF\xBB\xBF\xEF\xBB\xBF-- \xC3\xA9\n\xCF\x80", false},
    };
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.typed);
        messenger.messages.clear();
        CQvlDoc* doc = app->OpenDocumentFile(Q(files.Path(t.name)));
        ASSERT_NE(doc, nullptr);
        // The file is still open from the loop above, so the cursor may stand anywhere; the
        // expected bytes need the text at the very end.
        doc->View()->moveCursor(QTextCursor::End);
        doc->View()->insertPlainText(QString::fromUtf8(t.typed));
        ASSERT_TRUE(app->SaveDocument(doc, false));
        // Only the Greek letter in the 8-bit file brings a question. Nothing is scripted for it,
        // and the messenger's answer lets the save go on, with '?' in place of the letter.
        EXPECT_EQ(messenger.messages.size(), t.asked ? 1u : 0u);
        EXPECT_EQ(files.Read(t.name), t.saved);
    }
    CQvlDoc* fresh = app->NewDocument();
    fresh->View()->insertPlainText(QString::fromUtf8("-- \xCF\x80"));
    chooser.answers = {files.Path("new.qv")};
    messenger.messages.clear();
    ASSERT_TRUE(app->SaveDocument(fresh, false));
    EXPECT_TRUE(messenger.messages.empty());
    // A new document is written as UTF-8 without a byte order mark.
    EXPECT_EQ(files.Read("new.qv"), "-- \xCF\x80");
}

TEST_F(FrameTest, HostileTextFilesOpenOrSayWhyAndSaveWhole)
{
    Start();
    struct Row
    {
        const char* name;
        // In separator.qv the literal is split after \xA9 because the b that follows is a
        // hexadecimal digit and would be read as part of the escape. The nul.qv row gives its
        // length so that the text does not end at the zero byte, and cut.qv ends after three bytes
        // of a four-byte UTF-8 sequence.
        std::string bytes;
        const char* messagePart;  // nullptr: opens quietly and saves the same bytes
    } rows[] = {
        {"nul.qv", std::string("-- \xC3\xA9\0x\n", 9), "is not a text file"},
        {"huge.qv", std::string(20 * 1024 * 1024, 'a') + "\xC3\xA9\n", "too large to edit"},
        {"separator.qv",
         "a\xE2\x80\xA9"
         "b\n",
         "paragraph separators"},
        {"cut.qv", "-- \xC3\xA9\n\xF0\x9F\x98", nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        messenger.messages.clear();
        CQvlDoc* doc = app->OpenDocumentFile(Q(files.Write(r.name, r.bytes)));
        // A row without a message must open and save its bytes unchanged. For the others only the
        // message and the untouched file are checked, since separator.qv opens in spite of its
        // message while others may not.
        if (r.messagePart == nullptr) {
            ASSERT_NE(doc, nullptr);
            EXPECT_TRUE(messenger.messages.empty());
            ASSERT_TRUE(app->SaveDocument(doc, false));
            EXPECT_EQ(files.Read(r.name), r.bytes);
            continue;
        }
        ASSERT_EQ(messenger.messages.size(), 1u);
        EXPECT_NE(messenger.messages[0].text.find(r.messagePart), std::string::npos);
        EXPECT_EQ(files.Read(r.name), r.bytes);  // nothing written behind the user's back
    }
    // The separator is a line end now; the document says it changed.
    CQvlDoc* separated = app->OpenDocumentFile(Q(files.Path("separator.qv")));
    ASSERT_NE(separated, nullptr);
    // The file on disk still has the separator and the editor a line end, so the document differs
    // from its file before the user types anything.
    EXPECT_TRUE(separated->IsModified());

    // A name that is not UTF-8 cannot be reached through Qt; the message says why.
    const std::string odd = files.Path("caf\xE9.qv");
    std::FILE* raw = std::fopen(odd.c_str(), "wb");  // Qt would write the name as UTF-8
    ASSERT_NE(raw, nullptr);
    std::fputs("a\n", raw);
    std::fclose(raw);
    messenger.messages.clear();
    // The lone byte E9 is lost when the name is decoded to a QString, so the name handed over no
    // longer matches the file just written.
    EXPECT_EQ(app->OpenDocumentFile(QFile::decodeName(odd.c_str())), nullptr);
    ASSERT_EQ(messenger.messages.size(), 1u);
    EXPECT_NE(messenger.messages[0].text.find("not valid UTF-8"), std::string::npos);
}

TEST_F(FrameTest, FailedSaveSaysSoAndKeepsTheDocumentModified)
{
    Start();
    CQvlDoc* doc = app->Documents()[0];
    doc->View()->insertPlainText(QStringLiteral("text"));
    chooser.answers = {files.Path("no/such/folder/x.qv")};
    EXPECT_FALSE(app->SaveDocument(doc, false));
    ASSERT_EQ(messenger.messages.size(), 1u);
    EXPECT_NE(messenger.messages[0].text.find("Cannot save"), std::string::npos);
    EXPECT_TRUE(doc->IsModified());
    // The chosen name is not taken over when the write fails; the document stays unnamed, as it
    // was before the attempt.
    EXPECT_TRUE(doc->Path().isEmpty());

    // A character an 8-bit file cannot hold: Cancel keeps the document unsaved, OK writes '?'.
    CQvlDoc* latin = app->OpenDocumentFile(Q(files.Write("pi.qv", "r = 1; -- \xE9")));
    ASSERT_NE(latin, nullptr);
    // Replacing the whole text does not change the file's encoding: the document remains an 8-bit
    // one, although the only character beyond ASCII that it had is gone.
    latin->View()->selectAll();
    latin->View()->insertPlainText(QStringLiteral("r = 1; -- \u03c0"));
    messenger.script = {kAnswerCancel};
    EXPECT_FALSE(app->SaveDocument(latin, false));
    EXPECT_TRUE(latin->IsModified());
    EXPECT_EQ(files.Read("pi.qv"), "r = 1; -- \xE9");
    // The scripted Cancel is used up by the first attempt. The same question comes again, and this
    // time the messenger's own answer accepts the '?'.
    EXPECT_TRUE(app->SaveDocument(latin, false));
    EXPECT_EQ(files.Read("pi.qv"), "r = 1; -- ?");
}

TEST_F(FrameTest, ReferenceWindowToggleAndCheckMark)
{
    Start();
    QAction* item = Frame()->Action(kCmdViewBuiltins);
    EXPECT_TRUE(item->isEnabled());
    EXPECT_FALSE(item->isChecked());
    Frame()->Dispatch(kCmdViewBuiltins);
    EXPECT_TRUE(app->ReferenceWindow()->isVisible());
    EXPECT_TRUE(item->isChecked());
    app->ReferenceWindow()->close();
    // The window was closed directly and not through the command, and the check mark must follow
    // all the same.
    EXPECT_FALSE(item->isChecked());

    // Its size and place come back at the next start.
    Frame()->Dispatch(kCmdViewBuiltins);
    app->ReferenceWindow()->setGeometry(QRect(QPoint(140, 90), QSize(420, 380)));
    // The geometry is read back instead of comparing with the rectangle asked for, because the
    // window system may adjust what it is given.
    const QRect kept = app->ReferenceWindow()->geometry();
    app.reset();
    Start();
    // Only size and place are kept. The window was open when the first run ended, yet it starts
    // hidden.
    EXPECT_FALSE(app->ReferenceWindow()->isVisible());
    Frame()->Dispatch(kCmdViewBuiltins);
    EXPECT_EQ(app->ReferenceWindow()->geometry(), kept);
}

TEST_F(FrameTest, CommandOwnersSupplyTheirOwnUpdateRule)
{
    Start();
    // View > Frame is enabled only while its owner says so, and checked while its window shows.
    QAction* item = Frame()->Action(kCmdViewFrame);
    // The module has registered a handler, but its state does not allow the command yet, so the
    // item is gray and Dispatch() refuses to run it.
    EXPECT_FALSE(item->isEnabled());
    EXPECT_FALSE(Frame()->Dispatch(kCmdViewFrame));
    module->state = {true, true, true};
    Frame()->UpdateCommandUI();
    EXPECT_TRUE(item->isEnabled());
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(Frame()->Dispatch(kCmdViewFrame));
    // Exactly one run: the refused Dispatch() above did not reach the handler.
    EXPECT_EQ(module->runs, 1);
    // Without a handler the item stays grayed whatever the rule says.
    Frame()->SetCommandHandler(kCmdViewFrame, nullptr);
    // No UpdateCommandUI() is needed here; taking the handler away grays the item by itself.
    EXPECT_FALSE(item->isEnabled());
}

TEST_F(FrameTest, ModulesInstallWithTheFrameAreAskedInOrderAndGoWithIt)
{
    std::vector<std::string> log;
    // Start() is not used because this test needs two modules, with their names, commands and
    // shared log filled in before they are installed.
    app = std::make_unique<CModellerApp>(process, messenger, chooser);
    TestModule* modules[2] = {};
    const char* names[2] = {"first", "second"};
    for (int i = 0; i < 2; ++i) {
        auto owned = std::make_unique<TestModule>();
        owned->name = names[i];
        owned->log = &log;
        // The two modules take different commands, so neither replaces the other's handler and
        // update rule.
        owned->command = i == 0 ? kCmdViewFrame : kCmdViewAnimation;
        modules[i] = owned.get();
        app->AddModule(std::move(owned));
    }
    EXPECT_TRUE(log.empty());  // nothing before the frame exists
    ASSERT_TRUE(app->InitInstance({}));
    EXPECT_EQ(log, (std::vector<std::string>{"first install", "second install"}));
    // The frame itself is the host the modules are given. The cast makes both sides the same
    // pointer type, as a base class pointer may have another address than the whole object.
    EXPECT_EQ(modules[0]->host, static_cast<ModuleHost*>(Frame()));
    EXPECT_EQ(modules[0]->host->Frame(), Frame());
    EXPECT_EQ(&modules[0]->host->Process(), &process);
    EXPECT_EQ(&modules[0]->host->Msg(), &messenger);
    EXPECT_EQ(&modules[0]->host->Chooser(), &chooser);

    // The first refusal ends the exit: the second module and the save question are not asked.
    app->Documents()[0]->View()->insertPlainText(QStringLiteral("x"));
    modules[0]->rendering = true;
    log.clear();
    EXPECT_FALSE(Frame()->close());
    EXPECT_EQ(log, std::vector<std::string>{"first can close"});
    EXPECT_EQ(messenger.messages.size(), 1u);
    modules[0]->rendering = false;
    // The second module's state changes alone, which shows below that each command follows the
    // rule of its own module.
    modules[1]->state = {true, false, false};
    Frame()->UpdateCommandUI();
    EXPECT_TRUE(Frame()->Action(kCmdViewAnimation)->isEnabled());
    EXPECT_FALSE(Frame()->Action(kCmdViewFrame)->isEnabled());

    log.clear();
    messenger.script = {kAnswerNo};
    EXPECT_TRUE(Frame()->close());
    // Closing the frame only asks the modules, in the order they were added. They are not
    // uninstalled before ExitInstance(), and that goes through them in reverse, so a later module
    // can still count on an earlier one.
    EXPECT_EQ(log, (std::vector<std::string>{"first can close", "second can close"}));
    EXPECT_EQ(messenger.messages.back().text, "Save changes to Untitled1?");
    log.clear();
    app->ExitInstance();
    EXPECT_EQ(log, (std::vector<std::string>{"second uninstall", "first uninstall"}));
}

TEST_F(FrameTest, CaptionNamesTheMaximisedDocumentOnce)
{
    Start({Q(files.Write("snowman.qv", kBall))});
    QMdiSubWindow* snowman = app->Documents()[0]->SubWindow();
    // Qt can add the title of a maximised MDI child to the caption of the main window by itself.
    // The frame already names the document there, and the two together must not give the name
    // twice.
    snowman->showMaximized();
    EXPECT_EQ(Frame()->windowTitle(), QStringLiteral("Quarvel for Windows - snowman.qv"));
    CQvlDoc* other = app->OpenDocumentFile(Q(files.Write("cone.qv", kBall)));
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->SubWindow()->isMaximized());  // the MDI area keeps the new one maximised
    EXPECT_EQ(Frame()->windowTitle(), QStringLiteral("Quarvel for Windows - cone.qv"));
    Frame()->MdiArea()->setActiveSubWindow(snowman);
    EXPECT_EQ(Frame()->windowTitle(), QStringLiteral("Quarvel for Windows - snowman.qv"));
    snowman->showNormal();
    // Leaving the maximised state must not change the caption either, because the same document is
    // still active.
    EXPECT_EQ(Frame()->windowTitle(), QStringLiteral("Quarvel for Windows - snowman.qv"));
}

TEST_F(FrameTest, NewWindowsCascadeInsideTheWorkspace)
{
    Start();
    // With Untitled1 this makes four documents, which the index 3 and the three cascade steps
    // below rely on.
    for (int i = 0; i < 3; ++i) {
        app->NewDocument();
    }
    const QRect area = Frame()->MdiArea()->viewport()->rect();
    ASSERT_GT(area.height(), 200);
    const int step = Frame()->CascadeStep();
    std::vector<QRect> placed;
    for (CQvlDoc* doc : app->Documents()) {
        placed.push_back(doc->SubWindow()->geometry());
        EXPECT_TRUE(area.contains(placed.back())) << doc->Title().toStdString();
    }
    ASSERT_EQ(placed.size(), 4u);
    // Each new window stands one step to the right of and one step below the one before it.
    EXPECT_EQ(placed[3].topLeft(), placed[2].topLeft() + QPoint(step, step));
    EXPECT_GT(placed[3].width(), area.width() / 2);

    // Cascade keeps them large, Tile sets them side by side, Arrange Icons lines up the
    // minimised ones along the bottom.
    Frame()->Dispatch(kCmdWindowCascade);
    for (CQvlDoc* doc : app->Documents()) {
        const QRect g = doc->SubWindow()->geometry();
        EXPECT_TRUE(area.contains(g));
        // Four windows need three steps between them. Each is smaller than the area by those three
        // steps, so the last one, which starts at (3 * step, 3 * step), ends exactly at the right
        // and bottom edges.
        EXPECT_EQ(g.width(), area.width() - 3 * step);
        EXPECT_EQ(g.height(), area.height() - 3 * step);
    }
    EXPECT_EQ(Frame()->MdiArea()->currentSubWindow()->geometry().topLeft(),
              QPoint(3 * step, 3 * step));  // the active one in front
    app->Documents()[3]->SubWindow()->showMinimized();
    app->Documents()[2]->SubWindow()->showMinimized();
    // Minimising may hand the activation to another window, so the first document is made active
    // again; it is then the one tiled on the left.
    Frame()->MdiArea()->setActiveSubWindow(app->Documents()[0]->SubWindow());
    Frame()->Dispatch(kCmdWindowTile);
    const QRect icon3 = app->Documents()[3]->SubWindow()->geometry();
    const QRect icon2 = app->Documents()[2]->SubWindow()->geometry();
    // The icons are set out in document order from the left: the third document's starts at 0 and
    // the fourth's where that one ends. QRect::bottom() is the last row inside the rectangle, so
    // both touch the lower edge.
    EXPECT_EQ(icon2.bottomLeft(), QPoint(0, area.bottom()));
    EXPECT_EQ(icon3.bottomLeft(), QPoint(icon2.width(), area.bottom()));
    const QRect left = app->Documents()[0]->SubWindow()->geometry();
    const QRect right = app->Documents()[1]->SubWindow()->geometry();
    EXPECT_EQ(left.topLeft(), QPoint(0, 0));
    // QRect::right() is the last column inside the rectangle, so the + 1 means that the two
    // windows touch without a gap or an overlap.
    EXPECT_EQ(right.left(), left.right() + 1);
    // The left window starts at row 0, so a height equal to the icon's top row means that it fills
    // the space down to the icons and covers none of them.
    EXPECT_EQ(left.height(), icon2.top());
    EXPECT_EQ(right.right(), area.right());
}

TEST_F(FrameTest, WindowMenuListsNineThenMoreWindows)
{
    Start();
    for (int i = 0; i < 10; ++i) {
        app->NewDocument();
    }
    QMenu* window = Frame()->TopMenu(QStringLiteral("&Window"));
    ASSERT_NE(window, nullptr);
    emit window->aboutToShow();
    QStringList entries;
    for (QAction* a : window->actions()) {
        // The frame marks the entries it generates with this property, which tells them from the
        // menu's fixed commands.
        if (a->property("windowListEntry").toBool() && !a->isSeparator()) {
            entries << a->text();
        }
    }
    ASSERT_EQ(entries.size(), 10);
    EXPECT_EQ(entries[0], QStringLiteral("&1 Untitled1"));
    // Eleven documents do not fit in nine places. The active one, Untitled11, takes the ninth,
    // where Untitled9 would otherwise stand, so it can be seen in the menu.
    EXPECT_EQ(entries[8], QStringLiteral("&9 Untitled11"));  // the active one, last created
    EXPECT_EQ(entries[9], QStringLiteral("&More Windows..."));

    // The list names all eleven; the one chosen becomes active.
    QObject context;
    int listed = 0;
    // trigger() below does not return until the dialog is closed, so whatever answers the dialog
    // has to be scheduled first and runs inside the dialog's own event loop. Tying the timer to
    // context cancels it if the test ends before it fires.
    QTimer::singleShot(0, &context, [&] {
        // The timer may fire before the dialog is up, hence the wait.
        if (!QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000)) {
            return;
        }
        QDialog* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        auto* list = dialog ? dialog->findChild<QListWidget*>() : nullptr;
        if (list == nullptr) {
            return;
        }
        // If the dialog or its list is not found, listed keeps its 0 and the check for eleven
        // fails.
        listed = list->count();
        list->setCurrentRow(9);
        dialog->accept();
    });
    window->actions().back()->trigger();
    EXPECT_EQ(listed, 11);
    // Rows follow the order of the documents, so row 9 is Documents()[9], the tenth.
    EXPECT_EQ(Frame()->ActiveDocument(), app->Documents()[9]);

    // Ctrl+F6 and Ctrl+Shift+F6 step through the documents.
    Frame()->activateWindow();
    // Shortcuts work only in the active window, and becoming active may take a while after it is
    // requested.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Frame()));
    QTest::keyClick(Frame(), Qt::Key_F6, Qt::ControlModifier);
    EXPECT_EQ(Frame()->ActiveDocument(), app->Documents()[10]);
    QTest::keyClick(Frame(), Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Frame()->ActiveDocument(), app->Documents()[9]);
}

TEST_F(FrameTest, ToolbarAndStatusBar)
{
    Start();
    std::vector<int> ids;
    for (QAction* a : Frame()->ToolBar()->actions()) {
        // Separators are written as 0, the form ToolbarButtons() uses, so that one comparison
        // checks both the buttons and their grouping.
        ids.push_back(a->isSeparator() ? 0 : a->data().toInt());
    }
    EXPECT_EQ(ids, ToolbarButtons());
    // Every button has a picture: the theme's, or a built-in one of its own.
    std::vector<QImage> pictures;
    for (int id : ids) {
        if (id == 0) {
            continue;
        }
        SCOPED_TRACE(id);
        EXPECT_FALSE(Frame()->Action(id)->icon().isNull());
        ASSERT_NE(ToolbarIconName(id), nullptr);
        // The built-in picture is asked for directly, because the action's own icon may come from
        // the desktop theme and would differ between systems.
        const QImage picture = BuiltinToolbarIcon(id).pixmap(16, 16).toImage();
        ASSERT_FALSE(picture.isNull());
        // Two sample points are added up, so the picture passes if either of them is painted; one
        // point alone might fall into a gap of the drawing.
        EXPECT_NE(picture.pixelColor(8, 8).alpha() + picture.pixelColor(4, 12).alpha(), 0);
        for (const QImage& other : pictures) {
            EXPECT_NE(picture, other);
        }
        pictures.push_back(picture);
    }
    for (const Accelerator& a : Accelerators()) {
        // Each key text must be a single key combination. An empty text would give 0, and one with
        // a comma between combinations more than 1.
        EXPECT_EQ(QKeySequence(QString::fromLatin1(a.key)).count(), 1) << a.key;
    }
    EXPECT_EQ(Frame()->statusBar()->currentMessage(), QStringLiteral("Ready"));
    // The toolbar shows no tooltips: the question reaches its buttons, not the bar itself.
    Frame()->ToolBar()->show();
    QWidget* button = Frame()->ToolBar()->widgetForAction(Frame()->Action(kCmdFileNew));
    ASSERT_NE(button, nullptr);
    QHelpEvent tip(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
    // sendEvent() delivers at once, so the result can be checked on the next line without running
    // the event loop.
    QApplication::sendEvent(button, &tip);
    EXPECT_FALSE(QToolTip::isVisible()) << QToolTip::text().toStdString();
    // The tooltip is shared by the whole process, so one that did appear is put away before the
    // next test.
    QToolTip::hideText();
    Frame()->Dispatch(kCmdViewToolbar);
    EXPECT_TRUE(Frame()->ToolBar()->isHidden());
    EXPECT_FALSE(Frame()->Action(kCmdViewToolbar)->isChecked());
}

TEST_F(FrameTest, DroppedFilesAndASecondStartOpenInThisWindow)
{
    // The process id in the name keeps test runs that go on at the same time from reaching each
    // other's sockets.
    const QString server =
        QStringLiteral("quarvel-test-%1").arg(QCoreApplication::applicationPid());
    Start({}, {server});
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(Q(files.Write("drop.qv", kBall)))});
    EXPECT_TRUE(Frame()->acceptDrops());
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Frame(), &enter);
    // A window gets the drop only if it accepts the drag first, so both events are tried, as in a
    // real drag.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Frame(), &drop);
    EXPECT_EQ(Titles(), std::vector<QString>{QStringLiteral("drop.qv")});

    // A file dropped on an editor opens too, instead of landing in the text as a link.
    QWidget* editor = app->Documents()[0]->View()->viewport();
    QMimeData onEditor;
    onEditor.setUrls({QUrl::fromLocalFile(Q(files.Write("onto.qv", kBall)))});
    QDragEnterEvent enterEditor(QPoint(5, 5), Qt::CopyAction, &onEditor, Qt::LeftButton,
                                Qt::NoModifier);
    QApplication::sendEvent(editor, &enterEditor);
    EXPECT_TRUE(enterEditor.isAccepted());
    QDropEvent dropEditor(QPointF(5, 5), Qt::CopyAction, &onEditor, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor, &dropEditor);
    EXPECT_EQ(Titles(),
              (std::vector<QString>{QStringLiteral("drop.qv"), QStringLiteral("onto.qv")}));
    EXPECT_EQ(app->Documents()[0]->View()->toPlainText(), QString::fromLatin1(kBall));
    // Back to one document, so that the file sent next makes the count two.
    app->CloseDocument(app->Documents()[1]);

    ASSERT_TRUE(CModellerApp::SendToRunningInstance(server, {Q(files.Write("sent.qv", kBall))}));
    // Sender and receiver live in the same process here. The message is read only when the event
    // loop runs, so the document cannot be expected directly after the call.
    EXPECT_TRUE(WaitUntil([&] { return app->Documents().size() == 2; }));
    ASSERT_EQ(app->Documents().size(), 2u);
    EXPECT_EQ(app->Documents()[1]->Title(), QStringLiteral("sent.qv"));
    // With nobody listening under that name the call returns false, which tells a starting program
    // that it has to open the files itself.
    EXPECT_FALSE(CModellerApp::SendToRunningInstance(server + QStringLiteral("-none"),
                                                     {Q(files.Path("sent.qv"))}));

    // A second start without a file runs on its own and leaves the first one's socket alone:
    // files started later still reach the first program.
    QuarvelProcess otherProcess;
    CModellerApp other(otherProcess, messenger, chooser, {server});
    ASSERT_TRUE(other.InitInstance({}));
    ASSERT_TRUE(CModellerApp::SendToRunningInstance(server, {Q(files.Write("late.qv", kBall))}));
    EXPECT_TRUE(WaitUntil([&] { return app->Documents().size() == 3; }));
    EXPECT_EQ(app->Documents().back()->Title(), QStringLiteral("late.qv"));
    // The second program has only the document it started with, so late.qv did not go to it.
    EXPECT_EQ(other.Documents().size(), 1u);
}

TEST_F(FrameTest, AFileHandedOverDuringAModalDialogOpensWhenItCloses)
{
    const QString server =
        QStringLiteral("quarvel-modal-test-%1").arg(QCoreApplication::applicationPid());
    Start({}, {server});
    // Minimised beforehand, so that the last check can tell whether opening the file brings the
    // frame back.
    Frame()->showMinimized();
    QDialog modal(Frame());
    QObject context;
    std::vector<QString> whileOpen;
    // exec() below blocks until the dialog is closed, so the hand-over is scheduled first and
    // happens while the dialog is running.
    QTimer::singleShot(0, &context, [&] {
        if (!QTest::qWaitFor([&] { return QApplication::activeModalWidget() == &modal; }, 5000)) {
            return;
        }
        EXPECT_TRUE(
            CModellerApp::SendToRunningInstance(server, {Q(files.Write("late.qv", kBall))}));
        QTest::qWait(300);  // time enough for the file to arrive and (wrongly) open
        // Recorded now and compared after exec(). The file has been accepted by the socket at this
        // point, but the dialog must hold back its opening.
        whileOpen = Titles();
        modal.reject();
    });
    modal.exec();
    EXPECT_EQ(whileOpen, std::vector<QString>{QStringLiteral("Untitled1")});
    // The file replaces the untouched Untitled1, so the number of documents stays at one and the
    // title has to be checked as well.
    EXPECT_TRUE(WaitUntil([&] {
        return app->Documents().size() == 1 &&
               app->Documents()[0]->Title() == QStringLiteral("late.qv");
    }));
    EXPECT_EQ(Frame()->ActiveDocument(), app->Documents().back());
    EXPECT_FALSE(Frame()->isMinimized());  // brought to the front with the file
}

TEST_F(FrameTest, TheHandOverNeedsNoUserName)
{
    // The program's own socket place, in a runtime folder of this test's, with no user name in
    // the environment.
    const std::string runtime = files.Path("runtime");
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray oldUser = qgetenv("USER");
    // The environment belongs to the whole process, so it is changed only for the one call that
    // works out the path and put back before the application starts.
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));
    qunsetenv("USER");
    const QString server = QFile::decodeName(DefaultInstanceSocketPath().c_str());
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
    qputenv("USER", oldUser);
    ASSERT_TRUE(server.startsWith(Q(runtime) + QLatin1Char('/'))) << server.toStdString();

    Start({}, {server});
    struct stat st;
    ASSERT_EQ(::stat(server.toLocal8Bit().constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // The mask 077 picks the permission bits of group and others. A mode of 0600 gives 0, while
    // 0755 would leave 055.
    EXPECT_EQ(st.st_mode & 077, 0u);  // the socket itself is the user's alone too
    ASSERT_TRUE(CModellerApp::SendToRunningInstance(server, {Q(files.Write("sent.qv", kBall))}));
    EXPECT_TRUE(WaitUntil([&] { return Titles() == std::vector<QString>{"sent.qv"}; }));
}

TEST_F(FrameTest, TheWindowsCarryTheApplicationsOwnIcon)
{
    Start();
    EXPECT_FALSE(Frame()->windowIcon().isNull());
    EXPECT_FALSE(app->ReferenceWindow()->windowIcon().isNull());
    // The built-in pictures are the packaged PNGs, each of the size its name says and not blank.
    const QIcon builtin = BuiltinApplicationIcon();
    for (int size : kApplicationIconSizes) {
        SCOPED_TRACE(size);
        const QImage picture = builtin.pixmap(size, size).toImage();
        // QIcon does not enlarge a picture to the size asked for, so a missing size would come
        // back smaller and fail here.
        ASSERT_EQ(picture.size(), QSize(size, size));
        // An opaque centre shows that something is drawn, and a transparent corner that the
        // picture has no filled background.
        EXPECT_EQ(picture.pixelColor(size / 2, size / 2).alpha(), 255);
        EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0);
    }
}

}  // namespace
}  // namespace quarvel

namespace quarvel {
namespace {

TEST(EditorView, FindWrapsOnceAndReplaceAllIsOneUndoStep)
{
    CQvlView view;
    view.setPlainText(QStringLiteral("Ball ball\nBALLOON ball"));
    QTextCursor end(view.document());
    end.movePosition(QTextCursor::End);
    view.setTextCursor(end);
    // From the end, a forward search wraps to the first match.
    ASSERT_TRUE(view.FindText(QStringLiteral("ball"), true, false, true));
    // The search is case-sensitive, so it passes over "Ball" at 0 and finds "ball" at 5.
    EXPECT_EQ(view.textCursor().selectionStart(), 5);
    ASSERT_TRUE(view.FindText(QStringLiteral("ball"), false, true, true));  // whole words only
    // Case is ignored now, so "BALLOON" at 10 would match but for the whole-word rule; the next
    // match is the last word, at 18.
    EXPECT_EQ(view.textCursor().selectionStart(), 18);
    EXPECT_FALSE(view.FindText(QStringLiteral("cube"), false, false, true));
    EXPECT_EQ(view.textCursor().selectionStart(), 18);  // a failed search keeps the selection

    // Whole words without regard to case: "Ball", "ball" and the last "ball" make three, and
    // "BALLOON" stays.
    EXPECT_EQ(view.ReplaceAll(QStringLiteral("ball"), QStringLiteral("orb"), false, true), 3);
    EXPECT_EQ(view.toPlainText(), QStringLiteral("orb orb\nBALLOON orb"));
    view.undo();
    EXPECT_EQ(view.toPlainText(), QStringLiteral("Ball ball\nBALLOON ball"));

    // A new font keeps the tab stops at four dialog units per character.
    view.SetTabWidth(5);
    QFont big = view.font();
    big.setPointSize(big.pointSize() * 2);
    view.SetEditorFont(&big);
    // Five characters wide in the new font: the distance has to be worked out again when the font
    // changes, or the old font's pixels would remain.
    EXPECT_DOUBLE_EQ(view.tabStopDistance(), QFontMetricsF(big).averageCharWidth() * 5);
}

}  // namespace
}  // namespace quarvel
