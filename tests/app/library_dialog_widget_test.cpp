/*
 * Drives the library dialog's widget with a scripted file chooser and a recording messenger. The
 * list and the path edit start disabled and follow the check box; Browse() then takes a path from
 * the chooser and fills the list, and accept() leaves the box's state in the dialog object the
 * widget was built on.
 */
#include "sources/ui/library_dialog_widget.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTreeWidget>

#include "sources/file_chooser.h"
#include "sources/library_dialog.h"
#include "sources/messenger.h"
#include "test_files.h"

namespace quarvel {
namespace {

const char kLib[] =
    "lens(x[3], a[2])\n{\n  lens = a[1] - x[1];\n}\n"
    "ring(x[2], a[0])\n{\n  ring = x[1];\n}\n";

TEST(LibraryDialog, WidgetFollowsTheCheckBox)
{
    test::TempFiles files;
    RecordingMessenger messenger;
    ScriptedFileChooser chooser;
    CLibraryDlg dlg;
    LibraryDialogWidget w(dlg, chooser, messenger);
    EXPECT_FALSE(w.List()->isEnabled());
    EXPECT_FALSE(w.PathEdit()->isEnabled());
    EXPECT_TRUE(w.PathEdit()->isReadOnly());
    EXPECT_EQ(w.List()->topLevelItemCount(), 0);

    w.EnableBox()->click();
    EXPECT_TRUE(w.EnableBox()->isChecked());
    EXPECT_TRUE(w.List()->isEnabled());
    EXPECT_EQ(w.List()->headerItem()->text(0), QStringLiteral("Library was not set."));

    chooser.answers = {files.Write("lib.qv", kLib)};
    w.Browse();
    EXPECT_EQ(w.List()->columnCount(), 3);
    EXPECT_EQ(w.List()->headerItem()->text(1), QStringLiteral("X dim"));
    EXPECT_EQ(w.List()->topLevelItemCount(), 2);
    EXPECT_EQ(w.PathEdit()->text(), QStringLiteral("lib.qv"));
    // The path edit has shown the bare file name so far; this box switches it to the full path.
    w.ShowPathBox()->click();
    EXPECT_EQ(w.PathEdit()->text().toStdString(), files.Path("lib.qv"));

    w.EnableBox()->click();
    w.accept();
    EXPECT_EQ(dlg.enabled, 0);
}

}  // namespace
}  // namespace quarvel
