// The export dialog's rules through fake targets: which sources are enabled, what the name
// controls allow, Browse, the file names an export writes (images, numbered frames), the messages,
// and the bad names and targets (a folder, a missing folder, a full disk, only an extension, a
// window closed while the dialog was open).
#include "output/ui/export/export_logic.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "sources/file_chooser.h"
#include "sources/messenger.h"
#include "tests/output/test_files.h"

namespace quarvel {
namespace {

using testing::ListDir;
using testing::ScratchDir;
using testing::Slurp;

// Width is widened to std::size_t before the multiplication, so the pixel count is not computed in
// int. For Solid(10, 4, c) the image holds 40 pixels, row after row of the same colour.
RgbImage Solid(int w, int h, std::uint32_t colour)
{
    RgbImage image;
    image.width = w;
    image.height = h;
    image.pixels.assign(static_cast<std::size_t>(w) * h, colour);
    return image;
}

// Targets whose state a test sets directly. Each capture gives a picture of its own size, so a
// file tells which window was captured.
class FakeTargets : public IExportTargets
{
public:
    // The three state queries and the captures below them read the same flags, so a test that
    // changes a flag after a query makes the next capture answer differently, as a closing window
    // would.
    bool FrameJobRendered() override { return jobRendered; }
    bool GraphWindowExists() override { return graph; }
    bool PlotWindowExists() override { return plot; }
    // The widths 30, 20, 10, 5 and 40 must stay distinct: BitmapWidth reads the width back from
    // the exported file, and the tests take it as the identity of the captured source.
    int CaptureGraphWindow(RgbImage& image) override { return Give(graph, 30, image); }
    int CapturePlotWindow(RgbImage& image) override { return Give(plot, 20, image); }
    int CaptureFrameJob(RgbImage& image) override { return Give(jobRendered, 10, image); }

    int TimePointCount() override { return points; }
    // The index is 0-based while the sets hold 1-based numbers, so index 0 is looked up as point
    // 1.
    bool TimePointRendered(int index) override { return !notRendered.count(index + 1); }
    int CaptureTimePoint(int index, RgbImage& image) override
    {
        // Recorded before the result is known, so a capture that fails is listed as well. A series
        // that breaks at point 3 leaves {1, 2, 3} here.
        captured.push_back(index + 1);
        return Give(!failCapture.count(index + 1), 5, image);
    }

    bool FilmReady() override { return filmReady; }
    int CopyFilm(const std::string& path) override
    {
        // The path is kept even when the copy is set to fail, and no file is created, so tests
        // judge a film export by this list and not by the folder.
        filmCopies.push_back(path);
        return filmCopyWorks;
    }
    int WriteFrameMesh(const std::string& path, ExportMeshKind kind) override
    {
        // Keyed by path: a second mesh written to the same path would replace the first one's
        // kind. Nothing reaches the disk.
        meshes[path] = kind;
        return 1;
    }
    bool RayTracedImageExists() override { return rayTraced; }
    int CaptureRayTracedImage(RgbImage& image) override { return Give(rayTraced, 40, image); }

    bool jobRendered = false;
    bool graph = false;
    bool plot = false;
    int points = 0;
    std::set<int> notRendered;  // 1-based point numbers
    // Points that count as rendered but whose capture returns 0; 1-based like notRendered.
    std::set<int> failCapture;
    std::vector<int> captured;
    bool filmReady = false;
    bool rayTraced = false;
    bool filmCopyWorks = true;
    std::vector<std::string> filmCopies;
    std::map<std::string, ExportMeshKind> meshes;

private:
    // Shared result of the captures: 0 with the image left untouched when the source is absent,
    // otherwise 1 and a plain picture 4 pixels high whose width names the source.
    static int Give(bool there, int width, RgbImage& image)
    {
        if (!there) {
            return 0;
        }
        image = Solid(width, 4, 0xFF336699u);
        return 1;
    }
};

// GoogleTest builds a new fixture for each test, so flags, messages and the scratch folder start
// fresh. Within one test they carry over from step to step, which is why later steps reset flags
// themselves.
class ExportLogicTest : public ::testing::Test
{
protected:
    // Exports source to name and returns the messages shown.
    std::vector<std::string> ExportTo(int source, const std::string& name)
    {
        // Dropping earlier messages lets callers compare the whole returned list with what this
        // one export said.
        messenger.messages.clear();
        // The source has to be chosen before the name, because switching to another source empties
        // the name.
        logic.SelectSource(source);
        logic.SetFileName(name);
        // Export is called without asking ExportEnabled first, so the tests can also drive it with
        // sources that the dialog would leave disabled, such as -1.
        logic.Export();
        std::vector<std::string> texts;
        for (const auto& m : messenger.messages) {
            texts.push_back(m.text);
        }
        return texts;
    }
    // The width of the picture in the .bmp at path (0 when it is no bitmap).
    static int BitmapWidth(const std::string& path)
    {
        const std::string f = Slurp(path);
        // A bitmap starts with a 14-byte file header followed by a 40-byte info header, 54 bytes
        // together. Anything shorter, including the empty text of a file that could not be read,
        // gives 0.
        if (f.size() < 54 || f.compare(0, 2, "BM") != 0) {
            return 0;
        }
        // The width is the little-endian 32-bit field 4 bytes into the info header: 14 + 4 = 18.
        return static_cast<int>(ReadLe32(reinterpret_cast<const std::uint8_t*>(f.data()) + 18));
    }

    FakeTargets targets;
    RecordingMessenger messenger;
    ScriptedFileChooser chooser;
    // Built from the three members above, so it must stay declared after them; members are
    // constructed in declaration order.
    CExportLogic logic{targets, messenger, chooser};
    ScratchDir dir;
    // Compared with the complete message list, so an extra message fails a test just as a wrong
    // one does.
    const std::vector<std::string> kSuccess{"Export successful"};
    const std::vector<std::string> kFailed{"Export failed"};
};

TEST_F(ExportLogicTest, SourcesAreListedInOrderWithTheirKinds)
{
    const char* texts[] = {
        "Polygonized Model Image",         "Raytraced Model Image",   "Polygonized Model to VRML",
        "Animation to a series of frames", "Animated film",           "Polygonized Model to STL",
        "Polygonized Model to OBJ",        "Polygonized Model to PLY"};
    const char* extensions[] = {"bmp", "bmp", "wrl", "bmp", "avi", "stl", "obj", "ply"};
    // The loop runs to kExportSourceCount, so both arrays need one entry per source, in source
    // order. A new source means a new entry in each.
    for (int i = 0; i < kExportSourceCount; ++i) {
        // An assertion and not an expectation, since the next lines dereference the pointer.
        ASSERT_NE(ExportSourceOf(i), nullptr);
        EXPECT_STREQ(ExportSourceOf(i)->text, texts[i]);
        EXPECT_STREQ(ExportSourceOf(i)->defaultExtension, extensions[i]);
    }
    EXPECT_STREQ(ExportSourceOf(4)->kindName, "Video for windows");
    // Both neighbours of the valid range, -1 and the count itself, give a null pointer.
    EXPECT_EQ(ExportSourceOf(-1), nullptr);
    EXPECT_EQ(ExportSourceOf(kExportSourceCount), nullptr);
}

TEST_F(ExportLogicTest, EachSourceIsEnabledByItsOwnResult)
{
    struct Case
    {
        const char* name;
        bool job, graph, plot, frame, film, ray;
        // Indexed by source number. The single-frame row {1, 0, 1, 0, 0, 1, 1, 1} enables the
        // polygonized image, VRML, STL, OBJ and PLY; an empty {} leaves all entries false.
        bool enabled[kExportSourceCount];
    };
    const Case cases[] = {
        {"nothing rendered", false, false, false, false, false, false, {}},
        {"single frame", true, false, false, false, false, false, {1, 0, 1, 0, 0, 1, 1, 1}},
        {"graph window", false, true, false, false, false, false, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"plot window", false, false, true, false, false, false, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"an animation frame", false, false, false, true, false, false, {0, 0, 0, 1, 0, 0, 0, 0}},
        {"film ready", false, false, false, false, true, false, {0, 0, 0, 0, 1, 0, 0, 0}},
        {"ray traced", false, false, false, false, false, true, {0, 1, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        targets.jobRendered = c.job;
        targets.graph = c.graph;
        targets.plot = c.plot;
        targets.points = 3;
        // With three points, {1, 3} leaves point 2 rendered, which shows that one rendered point
        // is enough to enable the frame series. The other set leaves none.
        targets.notRendered = c.frame ? std::set<int>{1, 3} : std::set<int>{1, 2, 3};
        targets.filmReady = c.film;
        targets.rayTraced = c.ray;
        // Open must drop the choice left by the previous case, whose inner loop ended on the last
        // source; the next three checks rely on that.
        logic.Open();
        EXPECT_EQ(logic.Source(), -1);
        EXPECT_FALSE(logic.NameControlsEnabled());
        EXPECT_FALSE(logic.ExportEnabled());
        for (int s = 0; s < kExportSourceCount; ++s) {
            SCOPED_TRACE(s);
            logic.SelectSource(s);
            EXPECT_EQ(logic.NameControlsEnabled(), c.enabled[s]);
            EXPECT_FALSE(logic.ExportEnabled());  // no name yet
            logic.SetFileName("x");
            EXPECT_EQ(logic.ExportEnabled(), c.enabled[s]);
            // Emptying the name takes Export away again, so both an enabled source and a name are
            // needed at the same moment.
            logic.SetFileName("");
            EXPECT_FALSE(logic.ExportEnabled());
        }
    }
}

TEST_F(ExportLogicTest, AnotherSourceEmptiesTheNameAndDisablesExport)
{
    targets.jobRendered = true;
    logic.SelectSource(kExportImage);
    logic.SetFileName("/tmp/shot");
    EXPECT_TRUE(logic.ExportEnabled());
    // Both sources are enabled by the rendered job, so the name controls stay usable and the
    // emptied name alone is what disables Export.
    logic.SelectSource(kExportVrml);
    EXPECT_EQ(logic.FileName(), "");
    EXPECT_TRUE(logic.NameControlsEnabled());
    EXPECT_FALSE(logic.ExportEnabled());
}

TEST_F(ExportLogicTest, BrowseAsksForAFileOfTheSourcesKind)
{
    targets.jobRendered = true;
    logic.SelectSource(kExportImage);
    // One answer per Browse: a name without an extension gains .bmp, a name with .png keeps it,
    // and an empty answer stands for cancelling.
    chooser.answers = {dir / "picked", dir / "kept.png", ""};
    logic.Browse();
    EXPECT_EQ(logic.FileName(), dir / "picked.bmp");
    logic.Browse();
    EXPECT_EQ(logic.FileName(), dir / "kept.png");
    logic.Browse();  // cancelled: the name stays
    EXPECT_EQ(logic.FileName(), dir / "kept.png");
    EXPECT_EQ(chooser.asked, 3);

    // The filter the chooser sees for a source: a chooser that records it.
    struct Recorder : FileChooser
    {
        std::string title, filter, pattern;
        std::string OpenFile(const std::string&, const std::string&, const std::string&) override
        {
            return {};
        }
        // The second argument is left unnamed because it is not checked; the title, filter text
        // and pattern are kept for the expectations below.
        std::string SaveFile(const std::string& t, const std::string&, const std::string& f,
                             const std::string& p) override
        {
            title = t;
            filter = f;
            pattern = p;
            // Returned without an extension so that the film's default can be seen being added.
            // The path need not exist, as this test browses but does not export.
            return "/x/film";
        }
    } recorder;
    targets.filmReady = true;
    // A second logic object over the same targets, because the fixture's own one is bound to the
    // scripted chooser.
    CExportLogic film(targets, messenger, recorder);
    film.SelectSource(kExportFilm);
    film.Browse();
    EXPECT_EQ(recorder.title, "Select file name to export to");
    EXPECT_EQ(recorder.filter, "Video for windows (*.avi)");
    EXPECT_EQ(recorder.pattern, "*.avi");
    EXPECT_EQ(film.FileName(), "/x/film.avi");
}

TEST_F(ExportLogicTest, ImageNamesAndFormats)
{
    targets.jobRendered = true;
    ::mkdir((dir / "dir.old").c_str(), 0755);
    EXPECT_EQ(ExportTo(kExportImage, dir / "shot"), kSuccess);
    EXPECT_EQ(BitmapWidth(dir / "shot.bmp"), 10);
    // The dot belongs to the folder's name, so the file counts as having no extension and .bmp is
    // added.
    EXPECT_EQ(ExportTo(kExportImage, dir / "dir.old/shot"), kSuccess);
    EXPECT_EQ(BitmapWidth(dir / "dir.old/shot.bmp"), 10);
    // A trailing dot counts as no extension and is not doubled: "out." becomes out.bmp.
    EXPECT_EQ(ExportTo(kExportImage, dir / "out."), kSuccess);
    EXPECT_EQ(BitmapWidth(dir / "out.bmp"), 10);
    EXPECT_EQ(ExportTo(kExportImage, dir / "shot.png"), kSuccess);
    // The first 8 bytes are the PNG signature, which proves that the extension changed the format
    // and not just the name.
    EXPECT_EQ(Slurp(dir / "shot.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
    // The format is recognised in any letter case, while the file keeps the case that was typed.
    EXPECT_EQ(ExportTo(kExportImage, dir / "upper.PNG"), kSuccess);
    EXPECT_EQ(Slurp(dir / "upper.PNG").substr(1, 3), "PNG");
    // The full listing also rules out stray files, such as an "out." or an "upper.PNG.bmp" beside
    // the expected ones.
    EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"dir.old", "out.bmp", "shot.bmp",
                                                             "shot.png", "upper.PNG"}));
    EXPECT_EQ(messenger.messages.back().icon, MsgIcon::kInformation);
}

TEST_F(ExportLogicTest, ImageComesFromTheGraphThenThePlotThenTheMeshView)
{
    targets.jobRendered = true;
    targets.plot = true;  // a plot window open and an older polygonized frame in memory
    // All candidates that exist are offered together, so the width tells the priority: 20 is the
    // plot although the job's 10 was available.
    EXPECT_EQ(ExportTo(kExportImage, dir / "a"), kSuccess);
    EXPECT_EQ(BitmapWidth(dir / "a.bmp"), 20);
    // The plot stays open here, so 30 shows the graph winning over both others.
    targets.graph = true;
    EXPECT_EQ(ExportTo(kExportImage, dir / "b"), kSuccess);
    EXPECT_EQ(BitmapWidth(dir / "b.bmp"), 30);
    targets.graph = targets.plot = false;
    EXPECT_EQ(ExportTo(kExportImage, dir / "c"), kSuccess);
    EXPECT_EQ(BitmapWidth(dir / "c.bmp"), 10);
}

TEST_F(ExportLogicTest, AWindowClosedWhileTheDialogIsOpenFailsTheExport)
{
    targets.plot = true;
    logic.SelectSource(kExportImage);
    logic.SetFileName(dir / "late");
    EXPECT_TRUE(logic.ExportEnabled());
    // The change falls between the enabling check and Export, so the steps are written out;
    // ExportTo would choose the source after the plot was gone.
    targets.plot = false;  // the user closed the plot; no polygonized frame to fall back on
    messenger.messages.clear();
    EXPECT_EQ(logic.Export(), 0);
    ASSERT_EQ(messenger.messages.size(), 1u);
    EXPECT_EQ(messenger.messages[0].text, "Export failed");
    EXPECT_EQ(messenger.messages[0].icon, MsgIcon::kError);
    EXPECT_TRUE(ListDir(dir.Path()).empty());
}

TEST_F(ExportLogicTest, BadTargetsFailAndLeaveNoFile)
{
    targets.jobRendered = true;
    ::mkdir((dir / "folder.bmp").c_str(), 0755);
    // On Linux /dev/full opens normally and fails on writing with "no space left". The link
    // carries the .bmp name so that exporting to "full" lands on it.
    ASSERT_EQ(::symlink("/dev/full", (dir / "full.bmp").c_str()), 0);
    struct Case
    {
        const char* name;
        std::string file;
        std::vector<std::string> messages;
    };
    // The specific reason comes first and the general failure second; the comparison depends on
    // that order.
    const std::vector<std::string> noName{
        "The export file name must have a name before its extension", "Export failed"};
    const Case cases[] = {
        {"a folder", dir / "folder", kFailed},
        {"a missing folder", dir / "missing/shot", kFailed},
        {"a full disk", dir / "full", kFailed},
        {"only an extension", dir / ".bmp", noName},
        {"a folder's name", dir.Path() + "/", noName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExportTo(kExportImage, c.file), c.messages);
        // The folder and the link prepared above must survive each failed export, and nothing may
        // be added beside them.
        EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"folder.bmp", "full.bmp"}));
    }
}

TEST_F(ExportLogicTest, ReadOnlyFolderFails)
{
    // Root bypasses the permission bits, so the export would succeed and the expectation below
    // would not hold.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "running as root, which writes into read-only folders";
    }
    targets.jobRendered = true;
    const std::string locked = dir / "locked";
    ::mkdir(locked.c_str(), 0555);
    EXPECT_EQ(ExportTo(kExportImage, locked + "/shot"), kFailed);
    // Mode 0555 still allows reading, so the folder can be listed while it is locked.
    EXPECT_TRUE(ListDir(locked).empty());
    ::chmod(locked.c_str(), 0755);
}

TEST_F(ExportLogicTest, FramesAreNumberedByTheirPlaceInTheTimeCurve)
{
    struct Case
    {
        int points;
        std::set<int> notRendered;
        std::vector<std::string> files;
    };
    // The digits follow the total count and not the rendered count: 12 points give f01 to f12 with
    // gaps at 4 and 9, and 9 points give f1 and f9 although two are written.
    const Case cases[] = {
        {12,
         {4, 9},
         {"f01.bmp", "f02.bmp", "f03.bmp", "f05.bmp", "f06.bmp", "f07.bmp", "f08.bmp", "f10.bmp",
          "f11.bmp", "f12.bmp"}},
        {9, {2, 3, 4, 5, 6, 7, 8}, {"f1.bmp", "f9.bmp"}},
        {100, {}, {}},  // checked below: f001 .. f100
        {0, {}, {}},    // nothing to write, and still a success
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        // A folder for each case, so files of one series are not listed with those of the next.
        ScratchDir out;
        targets.points = c.points;
        targets.notRendered = c.notRendered;
        // Called directly, below the dialog's enabling rule, so that a curve with no points can be
        // tried too; the return value is checked in place of a message.
        EXPECT_EQ(logic.ExportFrames(SplitExportName(out / "f")), 1);
        const std::vector<std::string> files = ListDir(out.Path());
        if (c.points == 100) {
            // The size is asserted before front and back are used, which would be undefined on an
            // empty list.
            ASSERT_EQ(files.size(), 100u);
            EXPECT_EQ(files.front(), "f001.bmp");
            EXPECT_EQ(files.back(), "f100.bmp");
        } else {
            EXPECT_EQ(files, c.files);
        }
    }
}

TEST_F(ExportLogicTest, AFailedFrameStopsTheSeriesAndKeepsTheFramesBefore)
{
    targets.points = 5;
    targets.notRendered = {};
    targets.failCapture = {3};
    // Through the dialog's Export, so the enabling rule and the message are the real ones.
    EXPECT_EQ(ExportTo(kExportFrames, dir / "shot.png"), kFailed);
    // Point 3 was asked for and failed; 4 and 5 were not asked for at all.
    EXPECT_EQ(targets.captured, (std::vector<int>{1, 2, 3}));
    // Five points need one digit, and the typed .png replaces the default bmp and goes after the
    // number: shot1.png.
    EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"shot1.png", "shot2.png"}));
}

TEST_F(ExportLogicTest, FilmMeshesAndTheSourcesThatDoNotExport)
{
    targets.filmReady = true;
    EXPECT_EQ(ExportTo(kExportFilm, dir / "film"), kSuccess);
    // Checked before the next export, because the failing copy to "film.x" adds its path to the
    // same list.
    EXPECT_EQ(targets.filmCopies, (std::vector<std::string>{dir / "film.avi"}));
    targets.filmCopyWorks = false;
    EXPECT_EQ(ExportTo(kExportFilm, dir / "film.x"), kFailed);

    targets.jobRendered = true;
    EXPECT_EQ(ExportTo(kExportVrml, dir / "m"), kSuccess);
    EXPECT_EQ(ExportTo(kExportStl, dir / "m"), kSuccess);
    EXPECT_EQ(ExportTo(kExportObj, dir / "m.txt"), kSuccess);  // the source picks the format
    EXPECT_EQ(ExportTo(kExportPly, dir / "m"), kSuccess);
    // m.txt keeps its typed extension yet is written as OBJ, whereas the names without one get the
    // default of their source.
    EXPECT_EQ(targets.meshes,
              (std::map<std::string, ExportMeshKind>{{dir / "m.wrl", ExportMeshKind::kVrml},
                                                     {dir / "m.stl", ExportMeshKind::kStl},
                                                     {dir / "m.txt", ExportMeshKind::kObj},
                                                     {dir / "m.ply", ExportMeshKind::kPly}}));

    EXPECT_EQ(ExportTo(kExportRaytracedImage, dir / "r"),
              (std::vector<std::string>{"This feature is not implemented", "Export failed"}));
    // Source numbers just outside the range end in the plain failure, without the "not
    // implemented" message.
    EXPECT_EQ(ExportTo(-1, dir / "r"), kFailed);
    EXPECT_EQ(ExportTo(kExportSourceCount, dir / "r"), kFailed);
    // The fake film and mesh writers touch no disk, so an empty folder means that the refused
    // exports left nothing behind.
    EXPECT_TRUE(ListDir(dir.Path()).empty());

    // Once a ray trace has finished, its image is written like the polygonized one.
    targets.rayTraced = true;
    EXPECT_EQ(ExportTo(kExportRaytracedImage, dir / "r"), kSuccess);
    // Width 40 belongs to the ray-traced capture; the polygonized job is still rendered and would
    // have given 10.
    EXPECT_EQ(BitmapWidth(dir / "r.bmp"), 40);
}

}  // namespace
}  // namespace quarvel
