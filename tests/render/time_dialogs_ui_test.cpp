// The time and animation dialogs as widgets, on the offscreen platform: Time Variables (122) with
// its disabled fields and refusals, the time point dialog (138) with its index check and group
// form, the time curve dialog (137) driven through its buttons and the dialogs they open, and the
// animation frames control (145) over fake frame windows and a render that can be held.
// Message boxes go to a recording messenger; modal dialogs are answered by a script of handlers.
#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest/QtTest>

#include "render/ui/animation_dialogs.h"
#include "tests/render/animation_fakes.h"
#include "tests/render/modal_script.h"

namespace quarvel {
namespace {

using test::ModalScript;

// A missing name records a non-fatal failure and still returns null. Callers here mostly
// dereference the result at once, so the name must match the object name the dialog gave its edit.
QLineEdit* Edit(QDialog& dialog, const char* name)
{
    auto* edit = dialog.findChild<QLineEdit*>(QString::fromLatin1(name));
    EXPECT_NE(edit, nullptr) << name;
    return edit;
}

QString LabelText(QDialog& dialog, const char* name)
{
    auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(name));
    return label != nullptr ? label->text() : QStringLiteral("<none>");
}

// Compares the whole caption, mnemonic ampersand included, so "&Close" is found and "Close" is
// not. The template argument keeps radio buttons apart from push buttons; the first match wins,
// and a miss is reported and returns null.
template <class Button>
Button* Find(QWidget& parent, const char* text)
{
    for (Button* b : parent.findChildren<Button*>()) {
        if (b->text() == QString::fromLatin1(text)) {
            return b;
        }
    }
    ADD_FAILURE() << "no button " << text;
    return nullptr;
}

// Accepts the caption with or without a mnemonic. click() runs directly connected slots before it
// returns, so the caller can check right away whether the dialog closed or refused the input.
void ClickOk(QDialog& dialog)
{
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
        if (b->text() == QStringLiteral("&OK") || b->text() == QStringLiteral("OK")) {
            b->click();
            return;
        }
    }
    ADD_FAILURE() << "no OK button";
}

// Replaces the whole text, as setText does, whether or not the edit is enabled. Null is skipped
// because Edit has already reported the missing widget.
void Type(QLineEdit* edit, const char* text)
{
    if (edit != nullptr) {
        edit->setText(QString::fromLatin1(text));
    }
}

// A model whose ball takes T1 and T3 as parameters (T2 unused).
class TimeDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CompiledObjectPtr f = test::Compile(
            "ball(x[3], a[2]) { ball = 1 + a[1] + a[2] - x[1]^2 - x[2]^2 - x[3]^2; }", "ball");
        // A fatal failure in SetUp makes gtest skip the test body, so the tests may use the ball
        // without checking it again.
        ASSERT_TRUE(f);
        ball = model.AddCompiledObject("ball", "ball.qv", *f);
        ASSERT_NE(ball, nullptr);
        // With the two parameters on T1 and T3, T2 is left as a gap in the middle. The tests rely
        // on it: value1 is disabled, the T2 column is empty and the T2 label is blank.
        ball->paramAssign.SetKind(0, AssignT1);
        ball->paramAssign.SetKind(1, AssignT3);
    }
    // Tests compare the complete list in order, so an unexpected extra message box fails them just
    // as a wrong text does.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const auto& m : messenger.messages) {
            texts.push_back(m.text);
        }
        return texts;
    }
    static QString Cell(CTimeCurveDlg& dialog, int row, int column)
    {
        QTableWidgetItem* item = dialog.List()->item(row, column);
        return item != nullptr ? item->text() : QStringLiteral("<none>");
    }

    CModel model;
    CModelObject* ball = nullptr;
    CTimeCurve curve;
    RecordingMessenger messenger;
};

TEST_F(TimeDialogsTest, TimeVariablesDisablesUnusedFieldsAndRefusesBadNumbers)
{
    model.defaultT1 = 0.5f;
    ModalScript script;
    // The handler has to be queued before the call that opens the dialog, because that call
    // returns only after the dialog has closed.
    script.Then([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Time Variables"));
        EXPECT_EQ(d.findChild<QGroupBox*>()->title(), QStringLiteral("Default values:"));
        EXPECT_EQ(LabelText(d, "label1"), QStringLiteral("T&2 := "));
        EXPECT_TRUE(Edit(d, "value0")->isEnabled());
        EXPECT_FALSE(Edit(d, "value1")->isEnabled());  // T2 is used by no object
        EXPECT_FALSE(d.findChild<QLabel*>(QStringLiteral("label1"))->isEnabled());
        EXPECT_TRUE(Edit(d, "value2")->isEnabled());
        EXPECT_EQ(Edit(d, "value0")->text().toDouble(), 0.5);
        // One case per kind of refusal: no number, empty text, a value that fits a double but
        // exceeds the float maximum of about 3.4e38, and a comma where a decimal point is
        // expected.
        for (const char* bad : {"abc", "", "1e39", "1,5"}) {
            SCOPED_TRACE(bad);
            // Emptied for each input so that the count of 1 below belongs to this attempt alone.
            messenger.messages.clear();
            Type(Edit(d, "value2"), bad);
            ClickOk(d);
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(messenger.messages.size(), 1u);
            EXPECT_EQ(d.focusWidget(), Edit(d, "value2"));
            // The refused text stays in the edit and is selected as a whole, so the next typing
            // replaces it. For the empty input both sides are empty.
            EXPECT_EQ(Edit(d, "value2")->selectedText(), Edit(d, "value2")->text());
        }
        Type(Edit(d, "value0"), "0.1");
        Type(Edit(d, "value2"), "-2.25");
        ClickOk(d);
    });
    // The form is a working copy: Defaults reads the model, the dialog changes the form, and the
    // model gets the numbers when Store is called.
    CTimeValuesForm form = CTimeValuesForm::Defaults(model);
    ASSERT_TRUE(RunTimeValuesDialog(nullptr, form, messenger));
    form.Store(model);
    EXPECT_EQ(model.defaultT1, 0.1f);  // stored as a float
    EXPECT_EQ(model.defaultT2, 0.0f);
    EXPECT_EQ(model.defaultT3, -2.25f);

    // Cancel keeps the values.
    script.Then([&](QDialog& d) {
        Type(Edit(d, "value0"), "7");
        d.reject();
    });
    CTimeValuesForm again = CTimeValuesForm::Defaults(model);
    EXPECT_FALSE(RunTimeValuesDialog(nullptr, again, messenger));
    // Store was not called after the cancel, so this shows that the dialog itself does not write
    // the typed 7 into the model.
    EXPECT_EQ(model.defaultT1, 0.1f);
    // Catches a dialog that never opened: its handler would still be waiting, and the checks
    // inside it would not have run.
    EXPECT_TRUE(script.Done());
}

TEST_F(TimeDialogsTest, TimePointDialogChecksTheIndexAndHasAGroupForm)
{
    // A nonzero entry marks a variable in use, in the order T1, T2, T3; this is the same pattern
    // as the ball's.
    const int used[3] = {1, 0, 1};
    ModalScript script;
    script.Then([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Insertion Dialog"));
        QLineEdit* index = Edit(d, "index");
        EXPECT_TRUE(index->isEnabled());
        EXPECT_EQ(d.focusWidget(), index);  // the first enabled edit, all its text selected
        EXPECT_EQ(index->selectedText(), QStringLiteral("4"));
        EXPECT_FALSE(Edit(d, "value1")->isEnabled());
        // 0 and 5 are the nearest values outside 1..4, and -1 covers a negative number. The
        // proposed 4 is itself the upper bound and is accepted below.
        for (const char* bad : {"0", "5", "-1"}) {
            SCOPED_TRACE(bad);
            messenger.messages.clear();
            Type(index, bad);
            ClickOk(d);
            EXPECT_TRUE(d.isVisible());
            // Must be an ASSERT, since messages[0] is read next.
            ASSERT_EQ(messenger.messages.size(), 1u);
            EXPECT_EQ(messenger.messages[0].text, "Index must be in range 1..4");
            EXPECT_EQ(messenger.messages[0].icon, MsgIcon::kError);
            EXPECT_EQ(d.focusWidget(), index);
        }
        Type(index, "4");
        Type(Edit(d, "value0"), "1.5");
        Type(Edit(d, "value2"), "0.1");
        ClickOk(d);
    });
    CTimePointForm insert(true, used, 3, 4);
    ASSERT_TRUE(RunTimePointDialog(nullptr, insert, messenger));
    EXPECT_EQ(insert.index, 4);
    EXPECT_EQ(insert.values[0], 1.5);
    // The typed 0.1 passes through single precision and comes back as about 0.1000000015, so
    // comparing with the double 0.1 would fail. 1.5 is exact in both types.
    EXPECT_EQ(insert.values[2], static_cast<double>(0.1f));

    // Modification: the index is fixed, the focus goes to the first value. No variable used:
    // the group form, with one value "G:=".
    const int none[3] = {0, 0, 0};
    script.Then([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Modification Dialog"));
        EXPECT_FALSE(Edit(d, "index")->isEnabled());
        EXPECT_EQ(LabelText(d, "label0"), QStringLiteral("G:="));
        // The group form hides the surplus value fields, whereas the form for time variables keeps
        // an unused one visible but disabled.
        EXPECT_TRUE(Edit(d, "value1")->isHidden());
        EXPECT_TRUE(Edit(d, "value2")->isHidden());
        EXPECT_EQ(d.focusWidget(), Edit(d, "value0"));
        Type(Edit(d, "value0"), "9");
        ClickOk(d);
    });
    CTimePointForm modify(false, none, 2, 2);
    ASSERT_TRUE(RunTimePointDialog(nullptr, modify, messenger));
    EXPECT_EQ(modify.values[0], 9.0);
    EXPECT_TRUE(script.Done());
}

TEST_F(TimeDialogsTest, TimeCurveDialogThroughItsButtons)
{
    // The third argument picks the mode: 1 edits the time curve, while 0, used in the group test
    // below, edits the group values of the objects.
    CTimeCurveDlg dialog(model, curve, 1, messenger, nullptr);
    // The column widths are derived from the viewport, so the dialog gets a fixed size and is
    // shown before they are measured.
    dialog.resize(560, 360);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Time curve"));
    QTableWidget* list = dialog.List();
    ASSERT_EQ(list->columnCount(), 4);
    EXPECT_EQ(list->horizontalHeaderItem(3)->text(), QStringLiteral("T3"));
    // The index column takes 50 pixels and the three value columns share the rest by integer
    // division, with the last one a pixel wider at this size. A rest of 490, for example, gives
    // 163 and 164.
    const int rest = list->viewport()->width() - 50;
    EXPECT_EQ(list->columnWidth(0), 50);
    EXPECT_EQ(list->columnWidth(1), rest / 3);
    EXPECT_EQ(list->columnWidth(3), rest / 3 + 1);
    QPushButton* remove = Find<QPushButton>(dialog, "&Remove");
    QPushButton* modify = Find<QPushButton>(dialog, "&Modify");
    QPushButton* clear = Find<QPushButton>(dialog, "&Clear All");
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(dialog, "&Estimate F")->isHidden());

    // Linear asks T1, then T3 with the quantity disabled and showing the first quantity.
    ModalScript script;
    // One click on Linear opens a dialog for each used variable in turn, so both handlers are
    // queued before the click.
    script.Then([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("T1"));
        EXPECT_EQ(LabelText(d, "label2"), QStringLiteral("Quantity"));
        EXPECT_TRUE(Edit(d, "value2")->isEnabled());
        Type(Edit(d, "value1"), "1");
        Type(Edit(d, "value2"), "3");
        ClickOk(d);
    });
    script.Then([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("T3"));
        EXPECT_FALSE(Edit(d, "value2")->isEnabled());
        EXPECT_EQ(Edit(d, "value2")->text().toDouble(), 3.0);
        Type(Edit(d, "value0"), "10");
        Type(Edit(d, "value1"), "20");
        ClickOk(d);
    });
    // With quantity 3, T1 runs from its untouched start of 0 to 1 as 0, 0.5, 1, and T3 from 10 to
    // 20 as 10, 15, 20. Hence 0.500 in the second row and 20.000 in the third.
    Find<QPushButton>(dialog, "Linear ...")->click();
    ASSERT_EQ(list->rowCount(), 3);
    EXPECT_EQ(curve.Count(), 3);
    EXPECT_EQ(Cell(dialog, 1, 0), QStringLiteral("         2"));
    EXPECT_EQ(Cell(dialog, 1, 1), QStringLiteral("0.500"));
    EXPECT_EQ(Cell(dialog, 1, 2), QString());  // T2 is not used
    EXPECT_EQ(Cell(dialog, 2, 3), QStringLiteral("20.000"));
    EXPECT_TRUE(clear->isEnabled());

    // Selecting one row enables Modify and Remove; two rows only Remove.
    list->selectRow(0);
    EXPECT_TRUE(modify->isEnabled());
    EXPECT_TRUE(remove->isEnabled());
    // Goes through the selection model because the Select flag adds row 2 and leaves row 0
    // selected, which gives the two-row case.
    list->selectionModel()->select(list->model()->index(2, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_FALSE(modify->isEnabled());
    EXPECT_TRUE(remove->isEnabled());

    // Insert proposes the place after the last selected row (here 4 of 4) in dialog 138.
    script.Then([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Insertion Dialog"));
        EXPECT_EQ(Edit(d, "index")->text(), QStringLiteral("4"));
        Type(Edit(d, "index"), "1");
        Type(Edit(d, "value0"), "-1");
        ClickOk(d);
    });
    // The new point takes place 1 and the others move down, so T1 now reads -1, 0, 0.5, 1. The
    // steps below depend on this sequence.
    Find<QPushButton>(dialog, "&Insert")->click();
    ASSERT_EQ(curve.Count(), 4);
    EXPECT_EQ(curve.PointAt(1)->t1, -1.0);
    EXPECT_EQ(Cell(dialog, 0, 1), QStringLiteral("-1.000"));
    EXPECT_EQ(Cell(dialog, 3, 0), QStringLiteral("         4"));  // renumbered

    // Modify starts from the shown text and keeps the index fixed.
    list->clearSelection();
    list->selectRow(2);
    script.Then([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Modification Dialog"));
        EXPECT_EQ(Edit(d, "index")->text(), QStringLiteral("3"));
        EXPECT_EQ(Edit(d, "value0")->text().toDouble(), 0.5);
        Type(Edit(d, "value0"), "0.75");
        ClickOk(d);
    });
    modify->click();
    EXPECT_EQ(curve.PointAt(3)->t1, 0.75);
    EXPECT_EQ(Cell(dialog, 2, 1), QStringLiteral("0.750"));

    // Remove asks first; No keeps the rows, Yes removes the selected one.
    list->clearSelection();
    list->selectRow(1);
    messenger.script = {kAnswerNo};
    remove->click();
    EXPECT_EQ(curve.Count(), 4);
    // The answer No left the selection as it was, so the second click acts on the same row without
    // selecting it again.
    messenger.script = {kAnswerYes};
    remove->click();
    EXPECT_EQ(curve.Count(), 3);
    EXPECT_EQ(list->rowCount(), 3);
    EXPECT_FALSE(remove->isEnabled());
    // T1 was -1, 0, 0.75, 1 before the removal. Without the 0 in row 1, the 0.75 moves up into
    // that row.
    EXPECT_EQ(Cell(dialog, 1, 1), QStringLiteral("0.750"));

    // Clear All answered No keeps every point but forgets the chosen frame.
    curve.SetSelected(curve.PointAt(2));
    // The two Remove questions were recorded as well, and the check below compares the full list.
    messenger.messages.clear();
    messenger.script = {kAnswerNo};
    clear->click();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Delete all items?"}));
    EXPECT_EQ(messenger.messages[0].icon, MsgIcon::kQuestion);
    EXPECT_EQ(list->rowCount(), 3);
    EXPECT_EQ(curve.Selected(), nullptr);
    messenger.script = {kAnswerYes};
    clear->click();
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_EQ(curve.Count(), 0);
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_TRUE(script.Done());
}

TEST_F(TimeDialogsTest, GroupModeEditsTheFirstObjectsValues)
{
    ball->paramAssign.SetKind(0, AssignGroup);
    ball->valueAssign.SetKind(0, AssignGroup);
    CTimeCurveDlg dialog(model, curve, 0, messenger, nullptr);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Group Define"));
    ASSERT_EQ(dialog.List()->columnCount(), 2);
    // A single value column takes all the width beside the index column, so nothing is divided
    // here.
    EXPECT_EQ(dialog.List()->columnWidth(1), dialog.List()->viewport()->width() - 50);
    EXPECT_FALSE(Find<QPushButton>(dialog, "&Estimate F")->isHidden());
    ModalScript script;
    script.Then([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("G"));
        Type(Edit(d, "value0"), "1");
        Type(Edit(d, "value1"), "2");
        // 1.5 is a valid number but less than two points, and it is refused rather than rounded up
        // to 2. The message comes with this dialog already closed, so the test has to click Linear
        // again.
        Type(Edit(d, "value2"), "1.5");
        ClickOk(d);
    });
    Find<QPushButton>(dialog, "Linear ...")->click();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Quantity must be at least 2!"}));
    EXPECT_EQ(messenger.messages[0].caption, "Input error");
    EXPECT_TRUE(ball->groupValues.empty());
    script.Then([&](QDialog& d) {
        Type(Edit(d, "value0"), "1");
        Type(Edit(d, "value1"), "2");
        Type(Edit(d, "value2"), "2");
        ClickOk(d);
    });
    Find<QPushButton>(dialog, "Linear ...")->click();
    // The smallest quantity, 2, yields just the two end values with nothing between them.
    EXPECT_EQ(ball->groupValues, (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(Cell(dialog, 1, 1), QStringLiteral("2.000"));
    EXPECT_EQ(curve.Count(), 0);  // the time curve is not touched
    EXPECT_TRUE(script.Done());
}

// Dialog 145 over fake windows: the labels posted by the controller reach the widgets, the
// radios steer the edit, a refused frame number focuses it, and closing waits for the render.
class FramesDialogTest : public TimeDialogsTest
{
protected:
    void SetUp() override
    {
        TimeDialogsTest::SetUp();
        for (int k = 0; k < 3; ++k) {
            // The points are (T1, T3) = (0, 0), (0.5, 1), (1, 2), so the third one gives the
            // labels 1.000 and 2.000 checked below.
            curve.Append(std::make_unique<TimePoint>(k * 0.5, 0, k));
        }
        // Process id and test name together keep test runs that go on at the same time out of each
        // other's folder.
        folder = std::filesystem::temp_directory_path() /
                 ("quarvel-frames-dlg-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        film = std::make_unique<CFilmTempFile>(folder.string());
    }
    // The order matters: the render has to end before the jobs of the curve are dropped, and the
    // film object goes before the folder it was created in is deleted.
    void TearDown() override
    {
        process.Wait();
        curve.DropJobs();
        film.reset();
        std::filesystem::remove_all(folder);
    }
    static QRadioButton* Radio(QDialog& d, const char* text) { return Find<QRadioButton>(d, text); }
    // Takes the first line edit it finds, without a name, so it relies on the dialog having no
    // other edit ahead of this one.
    static QLineEdit* Particular(QDialog& d) { return d.findChild<QLineEdit*>(); }

    // Rendering runs on a thread of its own, which is why the tests wait for it and process events
    // before they read the widgets.
    CRenderProcess process{std::make_unique<test::StdThreadRunner>()};
    std::filesystem::path folder;
    std::unique_ptr<CFilmTempFile> film;
    test::FakeWindows windows;
};

TEST_F(FramesDialogTest, LabelsRadiosAndTheRangeMessageOfAWindowDrawnAnimation)
{
    curve.SetSelected(curve.PointAt(3));
    CAnimationFramesDlg dialog(nullptr);
    CAnimationFramesController controller(model, curve, process, *film, messenger, dialog, windows,
                                          1);
    dialog.show();
    // Dialog and controller refer to each other: the controller gets the dialog in its
    // constructor, and the dialog learns of the controller here.
    dialog.Bind(&controller);
    QCoreApplication::processEvents();  // the posted label updates
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Animation frames control"));
    EXPECT_EQ(dialog.GroupText(), QStringLiteral("Current frame is 3 of 3"));
    QStringList labels;
    for (QLabel* l : dialog.findChildren<QLabel*>()) {
        labels << l->text();
    }
    // The unused T2 keeps its label, holding a single blank rather than an empty string.
    EXPECT_EQ(labels, (QStringList{"T1 := 1.000", " ", "T3 := 2.000"}));
    // Frame 3 is the last of 3, so there is nothing to step forward to; after stepping back to 2,
    // Next becomes available.
    EXPECT_FALSE(Radio(dialog, "Next")->isEnabled());
    EXPECT_TRUE(Radio(dialog, "Previous")->isEnabled());
    EXPECT_TRUE(Radio(dialog, "Particular:")->isChecked());
    EXPECT_TRUE(Particular(dialog)->isEnabled());
    EXPECT_EQ(Particular(dialog)->text(), QStringLiteral("3"));
    EXPECT_TRUE(dialog.NavigationShown());

    // Previous: the edit is disabled; Show steps back and the film gets the frame.
    Radio(dialog, "Previous")->click();
    EXPECT_FALSE(Particular(dialog)->isEnabled());
    dialog.ClickShow();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.GroupText(), QStringLiteral("Current frame is 2 of 3"));
    EXPECT_TRUE(Radio(dialog, "Next")->isEnabled());

    // Particular: the edit is enabled and focused; a number outside the curve is refused.
    Radio(dialog, "Particular:")->click();
    EXPECT_TRUE(Particular(dialog)->isEnabled());
    EXPECT_EQ(dialog.focusWidget(), Particular(dialog));
    Type(Particular(dialog), "4");
    dialog.ClickShow();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Selected frame index must be in range\nfrom 1 "
                                                 "to 3"}));
    EXPECT_EQ(Particular(dialog)->selectedText(), QStringLiteral("4"));
    EXPECT_EQ(controller.Position(), 2);
    Type(Particular(dialog), "1");
    dialog.ClickShow();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.GroupText(), QStringLiteral("Current frame is 1 of 3"));
    // Frame 3 was painted on opening, then 2 and 1 through Show. The refused 4 left no paint and
    // did not move the position, and the film holds one frame for each paint.
    EXPECT_EQ(windows.paints, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(controller.FilmFrames(), 3);

    Find<QPushButton>(dialog, "&Close")->click();  // finishes the film
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(film->FilmReady(), 1);
    // The controller is declared after the dialog and so is destroyed first; unbinding keeps the
    // dialog from holding a pointer to a dead object.
    dialog.Bind(nullptr);
}

TEST_F(FramesDialogTest, NavigationIsHiddenAndClosingRefusedWhileFramesRender)
{
    curve.SetAllFrames(1);
    // Atomic because this thread clears it while the render thread polls it. The hook captures it
    // by reference, so the render must be over before the test body ends.
    std::atomic<bool> hold{true};
    // Stops the render inside its first frame, so the checks on the busy dialog do not race with a
    // render that might already be finished.
    windows.afterFirstStep = [&] {
        while (hold.load()) {
            std::this_thread::yield();
        }
    };
    CAnimationFramesDlg dialog(nullptr);
    CAnimationFramesController controller(model, curve, process, *film, messenger, dialog, windows,
                                          0);
    dialog.show();
    dialog.Bind(&controller);
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog.NavigationShown());
    dialog.close();  // the close box while the first frame renders
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           "Closing this dialog box is disallowed when the rendering proccess "
                           "active"}));
    // Must come before Wait: the render thread spins until the flag is cleared, so waiting first
    // would never return.
    hold = false;
    process.Wait();
    // The end of the render thread is not enough, because the dialog changes when this thread
    // handles its events. qWaitFor keeps processing them until the navigation is back, or fails
    // after 5 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.NavigationShown(); }, 5000));
    EXPECT_EQ(dialog.GroupText(), QStringLiteral("Current frame is 3 of 3"));
    EXPECT_TRUE(curve.AnyFrameRendered());
    Find<QPushButton>(dialog, "&Close")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(film->FilmReady(), 0);  // frames of a mesh make no film by themselves
    dialog.Bind(nullptr);
}

}  // namespace
}  // namespace quarvel
