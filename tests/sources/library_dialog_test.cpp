/*
 * Drives the library dialog through its methods and compares the list, edit text and messages it
 * produces with the expected ones. Refresh takes the list width and returns what the list shows
 * for the present state: nothing while disabled, a single heading as a notice when there is no
 * usable library, or one row per object. RunLibraryCommand connects the dialog to a SourceCache,
 * whose library changes only when the callback returns true.
 */
#include "sources/library_dialog.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>

#include "sources/source_cache.h"
#include "tests/sources/temp_dir.h"

namespace quarvel {
namespace {

// The dimensions differ within each object, 3 and 2, then 2 and 0, so swapped columns would show.
const char kLib[] =
    "lens(x[3], a[2])\n{\n  lens = a[1] - x[1];\n}\n"
    "ring(x[2], a[0])\n{\n  ring = x[1];\n}\n";

std::vector<std::string> Headings(const LibraryListState& s)
{
    std::vector<std::string> h;
    for (const auto& c : s.columns) {
        h.push_back(c.heading);
    }
    return h;
}

TEST(LibraryDialog, ListStatesAndHeadings)
{
    test::TempDir files;
    RecordingMessenger messenger;
    CLibraryDlg dlg;

    LibraryListState off = dlg.Refresh(400);
    EXPECT_FALSE(off.controlsEnabled);
    EXPECT_TRUE(off.columns.empty());

    dlg.ToggleEnabled();
    EXPECT_EQ(Headings(dlg.Refresh(400)), std::vector<std::string>{"Library was not set."});
    // A notice is a lone column and takes the full width passed in.
    EXPECT_EQ(dlg.Refresh(400).columns[0].width, 400);

    dlg.Browse(files.Write("bad.qv", "f(x[3], a[0])\n{\n  f = ;\n}\n"), messenger);
    ASSERT_EQ(messenger.messages.size(), 1u);
    // rfind with start position 0 can match only at the beginning, so this tests for a prefix.
    EXPECT_EQ(messenger.messages[0].text.rfind("Program contains errors:", 0), 0u);
    EXPECT_EQ(messenger.messages[0].icon, MsgIcon::kError);
    EXPECT_EQ(Headings(dlg.Refresh(400)), std::vector<std::string>{"Library is not valid."});

    dlg.Browse(files.Path("absent.qv"), messenger);  // unreadable: an empty library, no message
    EXPECT_EQ(messenger.messages.size(), 1u);
    EXPECT_EQ(Headings(dlg.Refresh(400)), std::vector<std::string>{"No functions in library."});

    dlg.Browse(files.Write("lib.qv", kLib), messenger);
    const LibraryListState good = dlg.Refresh(400);
    EXPECT_TRUE(good.controlsEnabled);
    EXPECT_EQ(Headings(good), (std::vector<std::string>{"Name", "X dim", "A dim"}));
    // The name column gets 280 of the 400, leaving room for the two dimension columns.
    EXPECT_EQ(good.columns[0].width, 280);
    EXPECT_EQ(good.rows,
              (std::vector<std::vector<std::string>>{{"lens", "3", "2"}, {"ring", "2", "0"}}));

    // The edit text is the bare file name until the full path is switched on.
    EXPECT_EQ(dlg.EditText(), "lib.qv");
    dlg.ToggleShowPath();
    EXPECT_EQ(dlg.EditText(), files.Path("lib.qv"));
    dlg.ToggleEnabled();
    // Disabling blanks the edit text as well as the rows.
    EXPECT_EQ(dlg.EditText(), "");
    EXPECT_TRUE(dlg.Refresh(400).rows.empty());
}

TEST(LibraryDialog, OkCancelAndDisableDecideTheCacheLibrary)
{
    test::TempDir files;
    RecordingMessenger messenger;
    SourceCache cache;
    const std::string path = files.Write("lib.qv", kLib);

    // Cancel after choosing a file changes nothing.
    RunLibraryCommand(cache, [&](CLibraryDlg& d) {
        d.enabled = 1;
        d.Browse(path, messenger);
        // Returning false stands for Cancel, true for OK.
        return false;
    });
    EXPECT_EQ(cache.Library(), nullptr);

    RunLibraryCommand(cache, [&](CLibraryDlg& d) {
        d.enabled = 1;
        d.Browse(path, messenger);
        return true;
    });
    ASSERT_NE(cache.Library(), nullptr);
    EXPECT_EQ(cache.Library()->objects.size(), 2u);

    // The dialog opens on a copy with "Enable Library" set; OK with it cleared removes it.
    RunLibraryCommand(cache, [&](CLibraryDlg& d) {
        d.Open();
        EXPECT_EQ(d.enabled, 1);
        EXPECT_NE(d.library.get(), cache.Library());
        d.ToggleEnabled();
        return true;
    });
    EXPECT_EQ(cache.Library(), nullptr);
}

TEST(LibraryDialog, OpeningReloadsALibraryChangedOnDisk)
{
    test::TempDir files;
    RecordingMessenger messenger;
    CLibraryDlg dlg;
    const std::string path = files.Write("lib.qv", kLib);
    // ToggleEnabled is not called in this test, yet the rows must show once a library has been
    // chosen and the dialog opened.
    dlg.Browse(path, messenger);
    files.Write("lib.qv", "only(x[1], a[0])\n{\n  only = x[1];\n}\n");
    // Move the file's time on, whatever the file system's time resolution.
    std::filesystem::last_write_time(
        path, std::filesystem::last_write_time(path) + std::chrono::seconds(10));
    dlg.Open();
    EXPECT_EQ(dlg.Refresh(400).rows, (std::vector<std::vector<std::string>>{{"only", "1", "0"}}));
}

}  // namespace
}  // namespace quarvel
