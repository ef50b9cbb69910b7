// The export file-name rules: splitting at the last '.' of the last path component, the default
// extension, names without a file name, and the padded numbers of a frame series.
#include "output/export_name.h"

#include <gtest/gtest.h>
#include <string>

namespace quarvel {
namespace {

TEST(ExportName, SplitAndDefaultExtension)
{
    struct Case
    {
        const char* name;
        const char* base;
        const char* extension;
        const char* path;  // with the default extension "bmp"
    };
    const Case cases[] = {
        {"/img/shot", "/img/shot", "", "/img/shot.bmp"},
        {"/img/shot.png", "/img/shot", "png", "/img/shot.png"},
        {"/dir.old/shot", "/dir.old/shot", "", "/dir.old/shot.bmp"},
        {"dir.old/shot.x.bmp", "dir.old/shot.x", "bmp", "dir.old/shot.x.bmp"},
        {"out.", "out", "", "out.bmp"},  // a name ending in '.' takes the default
        {"shot", "shot", "", "shot.bmp"},
        {".bmp", "", "bmp", ".bmp"},
        {"dir/", "dir/", "", "dir/.bmp"},
        {"", "", "", ".bmp"},
        // A backslash is an ordinary character of a file name here.
        {"a\\b.c\\shot", "a\\b", "c\\shot", "a\\b.c\\shot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ExportName split = SplitExportName(c.name);
        EXPECT_EQ(split.base, c.base);
        EXPECT_EQ(split.extension, c.extension);
        EXPECT_EQ(ExportFilePath(c.name, "bmp"), c.path);
    }
}

TEST(ExportName, NamesWithoutAFileNameAreTold)
{
    for (const char* name : {".bmp", "dir/.bmp", "dir/", "", "/"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(ExportNameHasNoFileName(SplitExportName(name)));
    }
    for (const char* name : {"a.bmp", "dir/a", "dir.old/a", "a.", "/a"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ExportNameHasNoFileName(SplitExportName(name)));
    }
}

TEST(ExportName, FrameNumbersArePaddedToTheCountsWidth)
{
    struct Case
    {
        int number;
        int count;
        const char* path;
    };
    const ExportName name = SplitExportName("/f/base");
    const Case cases[] = {
        {1, 9, "/f/base1.bmp"},       {9, 9, "/f/base9.bmp"},
        {1, 10, "/f/base01.bmp"},     {4, 12, "/f/base04.bmp"},
        {12, 12, "/f/base12.bmp"},    {1, 100, "/f/base001.bmp"},
        {100, 100, "/f/base100.bmp"}, {7, 1, "/f/base7.bmp"},
        {1234, 5, "/f/base1234.bmp"}, {1, 2147483647, "/f/base0000000001.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FrameFilePath(name, "bmp", c.number, c.count), c.path);
    }
    EXPECT_EQ(FrameFilePath(SplitExportName("f/shot.png"), "bmp", 3, 12), "f/shot03.png");
    EXPECT_EQ(DecimalWidth(0), 1);
    EXPECT_EQ(DecimalWidth(99), 2);
}

TEST(ExportName, PngIsToldByItsExtensionInAnyCase)
{
    EXPECT_TRUE(IsPngExtension("png"));
    EXPECT_TRUE(IsPngExtension("PNG"));
    EXPECT_TRUE(IsPngExtension("pNg"));
    for (const char* other : {"bmp", "", "pn", "pngx", "jpg"}) {
        EXPECT_FALSE(IsPngExtension(other)) << other;
    }
}

}  // namespace
}  // namespace quarvel
