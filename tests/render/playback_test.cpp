// Playback of a film through our own reader: the player's clock and positions, the playback
// dialog playing four frames in order on its timer, a film deleted from under the player, and
// corrupt or truncated films.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include <QtTest/QtTest>

#include "output/film.h"
#include "render/film_player.h"
#include "render/ui/animation_dialogs.h"
#include "sources/messenger.h"

namespace quarvel {
namespace {

// One frame filled with a single colour. The 48 pixels are width times height, 8 * 6, so a change
// to either dimension must change the count too.
RgbImage Flat(std::uint32_t colour)
{
    RgbImage image;
    image.width = 8;
    image.height = 6;
    image.pixels.assign(48, colour);
    return image;
}

class PlaybackTest : public ::testing::Test
{
protected:
    // Writes a real four-frame film for the test to open. The process id and the test name keep
    // apart the folders of tests that run at the same time, and a failed ASSERT here makes gtest
    // skip the test body.
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() /
                 ("quarvel-playback-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        path = (folder / "film.avi").string();
        CFilmWriter writer(path);
        for (std::uint32_t c : colours) {
            ASSERT_EQ(writer.AddFrame(Flat(c)), 1);
        }
        ASSERT_EQ(writer.Finish(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // The middle two frames are the same picture, so a wait for the picture to change would miss
    // the step from position 1 to 2; the dialog test waits for the position instead.
    const std::uint32_t colours[4] = {0xFF0000u, 0x0000FFu, 0x0000FFu, 0xFF0000u};
    std::filesystem::path folder;
    std::string path;
    RecordingMessenger messenger;
};

TEST_F(PlaybackTest, PlayerClockAndPositions)
{
    CFilmPlayer player;
    const char* message = nullptr;
    ASSERT_EQ(player.Open(path, message), 1) << message;
    EXPECT_EQ(player.FrameCount(), 4);
    // 10 * 1000 / 15 is 666.67, cut to whole milliseconds.
    EXPECT_EQ(player.FrameDurationMs(0), 666);  // 10 samples at 15 per second
    player.Play();
    int advanced = 0;
    // From position 0 three calls move to 1, 2 and 3; the fourth returns false, and the player is
    // then stopped on the last frame.
    while (player.Advance()) {
        ++advanced;
    }
    EXPECT_EQ(advanced, 3);
    EXPECT_EQ(player.Position(), 3);
    EXPECT_FALSE(player.Playing());
    player.Play();  // from the start again
    EXPECT_EQ(player.Position(), 0);
    // A position past the end is clamped to the last frame, here 99 to 3.
    player.Seek(99);
    EXPECT_EQ(player.Position(), 3);
}

TEST_F(PlaybackTest, TheDialogPlaysTheFourPicturesInOrder)
{
    CPlaybackDlg dialog(path, messenger, nullptr);
    ASSERT_TRUE(dialog.Opened());
    dialog.show();
    std::vector<QRgb> seen{dialog.ShownImage().pixel(0, 0)};
    EXPECT_EQ(dialog.FrameText(), QStringLiteral("Frame 1 of 4"));
    dialog.TogglePlay();
    while (seen.size() < 4) {
        const int before = dialog.Player().Position();
        // qWaitFor runs the event loop, without which the dialog's timer could not fire. No events
        // run between its return and the reading of the picture below, so the next frame cannot
        // slip in.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.Player().Position() != before; }, 5000));
        seen.push_back(dialog.ShownImage().pixel(0, 0));
    }
    EXPECT_EQ(dialog.FrameText(), QStringLiteral("Frame 4 of 4"));
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(seen[static_cast<std::size_t>(k)] & 0xFFFFFFu, colours[k]) << "frame " << k;
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.Player().Playing(); }, 5000));
    EXPECT_TRUE(messenger.messages.empty());
}

TEST_F(PlaybackTest, AFilmDeletedFromUnderThePlayerStopsIt)
{
    CPlaybackDlg dialog(path, messenger, nullptr);
    ASSERT_TRUE(dialog.Opened());
    std::filesystem::remove(path);
    dialog.TogglePlay();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.Player().Playing(); }, 5000));
}

TEST_F(PlaybackTest, CorruptAndTruncatedFilmsAreRefusedWithAMessage)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // Makes sure that the cuts at 12 and 100 bytes below really shorten the film.
    ASSERT_GT(bytes.size(), 300u);
    struct Case
    {
        const char* name;
        std::string content;
    };
    std::string flipped = bytes;
    flipped[0] = 'X';
    const Case cases[] = {
        {"missing", ""},
        {"empty", std::string()},
        {"header only", bytes.substr(0, 12)},
        {"cut in the headers", bytes.substr(0, 100)},
        {"not RIFF", flipped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string broken = (folder / "broken.avi").string();
        std::filesystem::remove(broken);
        // "missing" and "empty" have the same content; the name alone decides whether a file is
        // created. The temporary stream closes at the end of its statement, so the bytes are
        // written out before the player opens the file.
        if (std::string(c.name) != "missing") {
            std::ofstream(broken, std::ios::binary) << c.content;
        }
        CFilmPlayer player;
        const char* message = nullptr;
        EXPECT_EQ(player.Open(broken, message), 0);
        EXPECT_NE(message, nullptr);
        EXPECT_EQ(player.FrameCount(), 0);
        // The messenger is shared by the cases; emptying it lets the count below cover this dialog
        // alone.
        messenger.messages.clear();
        CPlaybackDlg dialog(broken, messenger, nullptr);
        EXPECT_FALSE(dialog.Opened());
        ASSERT_EQ(messenger.messages.size(), 1u);
        EXPECT_EQ(messenger.messages[0].icon, MsgIcon::kError);
    }
}

}  // namespace
}  // namespace quarvel
