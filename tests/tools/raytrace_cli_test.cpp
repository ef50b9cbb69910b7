// quarvel-cli raytrace: the traced ball where the mesh view draws it, and the command line.
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include <QFile>
#include <QImage>

#include "tests/meshview/sphere_image.h"
#include "tests/tools/cli_run.h"

namespace quarvel {
namespace {

using testing::RunCli;
using testing::WriteTempFile;

// The process id in the name keeps test processes that run at the same time from writing to each
// other's images. Nothing is created here, and a test that makes the file removes it itself.
std::string Out(const std::string& name)
{
    return ::testing::TempDir() + std::to_string(::getpid()) + "_" + name;
}

TEST(RaytraceCli, BallIsTracedWhereTheMeshViewDrawsIt)
{
    unsetenv("DISPLAY");  // needs no display at all
    // The value 25 - r^2 is positive inside the ball and zero at r = 5, which is the radius handed
    // to BallRadiusPixels below.
    const std::string ball =
        WriteTempFile("rball.qv", "ball(x[3],a[0]){ ball = 25 - x[1]^2 - x[2]^2 - x[3]^2; }");
    const std::string png = Out("rball.png");
    const testing::CliResult r =
        RunCli("raytrace " + ball + " -o " + png + " --size 300,200 --threads 3");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("image 300 x 200 rays "), std::string::npos) << r.out;
    // A missing or unreadable file gives a null QImage of size 0 x 0, so the size assertion also
    // catches an image that was not written.
    QImage image(QString::fromStdString(png));
    ASSERT_EQ(image.size(), QSize(300, 200));
    // The default camera at (10, 10, 10), the same projection as the mesh view's.
    const double radius = testing::BallRadiusPixels(image, 5, std::sqrt(300.0));
    testing::ExpectBall(image, radius, QColor(255, 255, 255));
    std::remove(png.c_str());
}

TEST(RaytraceCli, ExitCodes)
{
    const std::string ball =
        WriteTempFile("rball2.qv", "ball(x[3],a[0]){ ball = 25 - x[1]^2 - x[2]^2 - x[3]^2; }");
    // One coordinate cannot describe a solid in space, so this file compiles but must be refused
    // with exit code 2.
    const std::string flat = WriteTempFile("rflat.qv", "flat(x[1],a[0]){ flat = x[1]; }");
    const std::string png = Out("rx.png");
    struct Case
    {
        const char* name;
        std::string args;
        int exitCode;
        const char* message;  // in standard error
    };
    // Each row breaks one thing and keeps the rest valid, so the expected message can only come
    // from that fault. A bad command line gives 2, an output that cannot be created gives 3.
    const Case cases[] = {
        {"no image", ball, 2, "no image given"},
        {"not an image", ball + " -o x.jpg", 2, "ending in .png or .bmp"},
        {"bad size", ball + " -o " + png + " --size 8193,10", 2, "--size takes"},
        {"bad threads", ball + " -o " + png + " --threads 0", 2, "--threads takes"},
        {"unknown option", ball + " -o " + png + " --grid 1,2,3", 2, "unknown option"},
        {"not a solid", flat + " -o " + png, 2, "not a solid"},
        {"unwritable image", ball + " -o " + Out("no/such/dir.png"), 3, "cannot create"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::CliResult r = RunCli("raytrace " + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // The rows that name a usable image share this one path, so a single check after the loop
    // covers them.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(png))) << "no image from a failed run";
}

}  // namespace
}  // namespace quarvel
