#include "app/compile_command.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "model/model.h"
#include "sources/source_cache.h"
#include "tests/sources/temp_dir.h"

namespace quarvel {
namespace {

// Writes text over the file at path and moves its time a second past the old one, so the cache
// sees the change whatever the file system's time resolution.
void Rewrite(const test::TempDir& files, const std::string& path, const std::string& text)
{
    std::error_code ec;
    const auto before = std::filesystem::last_write_time(path, ec);
    files.Write(path.substr(path.rfind('/') + 1), text);
    if (!ec) {
        std::filesystem::last_write_time(path, before + std::chrono::seconds(1), ec);
    }
}

// A messenger that runs whileAsking before it answers: what changes while a box is up.
class AskingMessenger : public RecordingMessenger
{
public:
    std::function<void()> whileAsking;

    int Ask(const std::string& text, MsgIcon icon, MsgButtons buttons) override
    {
        if (whileAsking) {
            whileAsking();
        }
        return RecordingMessenger::Ask(text, icon, buttons);
    }
};

// A document whose Save writes its text to a scripted path.
class FakeDocument : public CompileDocument
{
public:
    const test::TempDir& files;
    std::string text;
    std::string path;
    bool modified = false;
    std::string saveAs;  // the name the Save As dialog answers; "" cancels
    int saves = 0;
    int line = -1;
    int column = -1;

    explicit FakeDocument(const test::TempDir& f) : files(f) {}
    bool IsModified() const override { return modified; }
    std::string Path() const override { return path; }
    bool Save() override
    {
        ++saves;
        if (path.empty()) {
            if (saveAs.empty()) {
                return false;
            }
            path = files.Path(saveAs);
        }
        Rewrite(files, path, text);
        modified = false;
        return true;
    }
    void ShowPosition(int l, int c) override
    {
        line = l;
        column = c;
    }
};

const char kTwoObjects[] =
    "ball(x[3], a[0])\n{\n  ball = 4 - x[1]*x[1] - x[2]*x[2] - x[3]*x[3];\n}\n"
    "plane(x[3], a[0])\n{\n  plane = x[3];\n}\n";

class CompileCommandTest : public ::testing::Test
{
protected:
    test::TempDir files;
    SourceCache cache;
    CModel model;
    AskingMessenger messenger;
    FakeDocument doc{files};

    CompileOutcome Compile() { return RunCompileCommand(doc, cache, model, messenger); }
    void Saved(const std::string& name, const std::string& text)
    {
        doc.text = text;
        doc.path = files.Write(name, text);
        doc.modified = false;
    }
};

TEST_F(CompileCommandTest, FirstErrorIsShownAndTheCursorGoesThere)
{
    Saved("bad.qv", "f(x[3], a[0])\n{\n  f = 1\n  g = 2;\n}\n");
    EXPECT_EQ(Compile(), CompileOutcome::kErrors);
    ASSERT_EQ(messenger.messages.size(), 1u);
    const std::string& text = messenger.messages[0].text;
    EXPECT_EQ(text.rfind("Program contains errors:\nError text: ", 0), 0u) << text;
    EXPECT_NE(text.find("\nLine: 4"), std::string::npos) << text;
    EXPECT_EQ(messenger.messages[0].icon, MsgIcon::kError);
    EXPECT_EQ(doc.line, 4);
    EXPECT_EQ(doc.column, 3);
    EXPECT_EQ(model.Count(), 0);
    EXPECT_EQ(doc.saves, 0);  // saved and unmodified: compiled as it is
}

TEST_F(CompileCommandTest, SuccessAddsOnlyTheFirstObjectWhenConfirmed)
{
    Saved("two.qv", kTwoObjects);
    messenger.script = {kAnswerNo, kAnswerYes};
    EXPECT_EQ(Compile(), CompileOutcome::kDeclined);
    EXPECT_EQ(model.Count(), 0);
    EXPECT_EQ(Compile(), CompileOutcome::kRebound);
    ASSERT_EQ(messenger.messages.size(), 2u);
    EXPECT_EQ(messenger.messages[1].text, "Compilation successfull. Add/replace model?");
    EXPECT_EQ(messenger.messages[1].icon, MsgIcon::kQuestion);
    EXPECT_EQ(messenger.messages[1].buttons, MsgButtons::kYesNo);
    ASSERT_EQ(model.Count(), 1);
    EXPECT_EQ(model.FirstObject()->name, "ball");
    EXPECT_EQ(model.currentObject, model.FirstObject());
}

TEST_F(CompileCommandTest, AutoAddOffNeverTouchesTheModel)
{
    model.autoAddModel = 0;
    Saved("two.qv", kTwoObjects);
    EXPECT_EQ(Compile(), CompileOutcome::kSucceeded);
    ASSERT_EQ(messenger.messages.size(), 1u);
    EXPECT_EQ(messenger.messages[0].text, "Compilation successfull");
    EXPECT_EQ(messenger.messages[0].icon, MsgIcon::kNone);  // a plain box with OK
    EXPECT_EQ(messenger.messages[0].buttons, MsgButtons::kOk);
    EXPECT_EQ(model.Count(), 0);
}

TEST_F(CompileCommandTest, RecompilingReplacesTheObjectAndKeepsItsSettings)
{
    Saved("two.qv", kTwoObjects);
    ASSERT_EQ(Compile(), CompileOutcome::kRebound);
    model.FirstObject()->gridLines[2] = 40;
    model.FirstObject()->polygonizeColor = {10, 20, 30};
    model.FirstObject()->coordAssign.SetKind(2, AssignT1);

    // The user edits the code (ball gains a parameter): Compile saves the text first and
    // compiles what was saved, not the cached compilation of the old text.
    doc.text = "ball(x[3], a[1])\n{\n  ball = a[1] - x[1]*x[1] - x[2]*x[2] - x[3]*x[3];\n}\n";
    doc.modified = true;
    ASSERT_EQ(Compile(), CompileOutcome::kRebound);
    EXPECT_EQ(doc.saves, 1);
    ASSERT_EQ(model.Count(), 1);
    const CModelObject& ball = *model.FirstObject();
    EXPECT_EQ(ball.function->aDim, 1);
    EXPECT_EQ(ball.paramAssign.Count(), 1);
    EXPECT_EQ(ball.gridLines[2], 40);
    EXPECT_EQ(ball.polygonizeColor.blue, 30);
    EXPECT_EQ(ball.coordAssign.entries[2].kind, AssignT1);
}

TEST_F(CompileCommandTest, NewDocumentAsksForANameAndCancelEndsSilently)
{
    doc.text = kTwoObjects;
    doc.modified = true;
    EXPECT_EQ(Compile(), CompileOutcome::kNotSaved);
    EXPECT_EQ(doc.saves, 1);
    EXPECT_TRUE(messenger.messages.empty());

    doc.saveAs = "new.qv";
    EXPECT_EQ(Compile(), CompileOutcome::kRebound);
    EXPECT_EQ(files.Read("new.qv"), kTwoObjects);
}

TEST_F(CompileCommandTest, UnreadableFileAndProgramWithoutFunctions)
{
    Saved("gone.qv", kTwoObjects);
    doc.path = files.Path("missing.qv");
    EXPECT_EQ(Compile(), CompileOutcome::kUnreadable);
    ASSERT_EQ(messenger.messages.size(), 1u);
    EXPECT_EQ(messenger.messages[0].text, "Cannot read the file " + doc.path + ".");

    Saved("empty.qv", "-- nothing here\n");
    EXPECT_EQ(Compile(), CompileOutcome::kNoObject);
    EXPECT_EQ(messenger.messages.back().text, kCompileNoObjectText);
    EXPECT_EQ(model.Count(), 0);
}

TEST_F(CompileCommandTest, RebindFailsWhenTheFileBreaksWhileTheQuestionIsUp)
{
    // Another program writes an error into the file while "Add/replace model?" is shown: the
    // rebinding compiles the file again, fails, and the model stays as it was.
    const std::string broken = "ball(x[3], a[0])\n{\n  ball = ;\n}\n";
    Saved("two.qv", kTwoObjects);
    messenger.whileAsking = [&] { Rewrite(files, doc.path, broken); };
    EXPECT_EQ(Compile(), CompileOutcome::kRebindFailed);
    EXPECT_EQ(model.Count(), 0);

    messenger.whileAsking = nullptr;
    Saved("two.qv", kTwoObjects);
    ASSERT_EQ(Compile(), CompileOutcome::kRebound);
    CModelObject* ball = model.FirstObject();
    ball->gridLines[2] = 40;
    messenger.messages.clear();
    messenger.whileAsking = [&] { Rewrite(files, doc.path, broken); };
    EXPECT_EQ(Compile(), CompileOutcome::kRebindFailed);
    ASSERT_EQ(messenger.messages.size(), 1u);  // the question; the failure shows nothing
    EXPECT_EQ(messenger.messages[0].text, kCompileAddText);
    ASSERT_EQ(model.Count(), 1);
    EXPECT_EQ(model.FirstObject(), ball);
    EXPECT_EQ(model.currentObject, ball);
    EXPECT_EQ(ball->gridLines[2], 40);
}

}  // namespace
}  // namespace quarvel
