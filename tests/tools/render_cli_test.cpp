// quarvel-cli render: the image of a ball drawn without any X server, and the command line.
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

// SetUp runs before each test of the fixture, so every test starts with the same environment and a
// freshly written ball file.
class RenderCli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // No display at all: the command must draw on EGL's surfaceless platform.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        // Mesa then rasterizes on the processor, so the tests need no graphics card and the shades
        // they compare do not depend on one.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        // The surface is where 25 - r^2 is zero, a sphere of radius 5 around the origin.
        ball = WriteTempFile("ball.qv", "ball(x[3],a[0]){ ball = 25 - x[1]^2 - x[2]^2 - x[3]^2; }");
    }
    // Builds a path only. The process id keeps parallel test processes apart, and the caller
    // removes whatever it writes there.
    std::string Out(const std::string& name)
    {
        return ::testing::TempDir() + std::to_string(::getpid()) + "_" + name;
    }

    // The path of the source file, not its text, so it can be pasted straight into a command line.
    std::string ball;
};

TEST_F(RenderCli, BallIsLitWhereItProjectsAndBrightestTowardsTheLight)
{
    const std::string png = Out("ball.png");
    const testing::CliResult r =
        RunCli("render " + ball + " -o " + png + " --size 300,200 --grid 40,40,40 --threads 2");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("image 300 x 200 triangles "), std::string::npos) << r.out;
    QImage image(QString::fromStdString(png));
    ASSERT_EQ(image.size(), QSize(300, 200));
    // The default camera at (10, 10, 10); the default background white.
    const double radius = testing::BallRadiusPixels(image, 5, std::sqrt(300.0));
    testing::ExpectBall(image, radius, QColor(255, 255, 255));
    // The light sits at the camera: the middle of the disc faces it, the rim turns away.
    const int middle = testing::PixelAt(image, 0, 0).green();
    // Green stands for the brightness here. The lower bound keeps the comparison with the rim
    // meaningful, since a ball that is dark all over would fail at once.
    EXPECT_GE(middle, 165);
    // The four points lie at 0.8 of the radius, well inside the disc, so they hit the ball and not
    // the white background. Seen from far away, the normal there makes a cosine of sqrt(1 - 0.64)
    // = 0.6 with the view direction, against 1 in the middle, so the shade must drop clearly.
    for (const auto& [dx, dy] : {std::pair{0.8, 0.0}, {-0.8, 0.0}, {0.0, 0.8}, {0.0, -0.8}}) {
        EXPECT_LT(testing::PixelAt(image, dx * radius, dy * radius).green(), middle - 30);
    }
    // The same picture as a 24-bit Windows bitmap.
    const std::string bmp = Out("ball.bmp");
    const testing::CliResult again =
        RunCli("render " + ball + " -o " + bmp + " --size 300,200 --grid 40,40,40 --threads 2");
    ASSERT_EQ(again.exitCode, 0) << again.err;
    QFile file(QString::fromStdString(bmp));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Thirty bytes reach just past the bit count. The file header takes 14 bytes, and the count is
    // a 16-bit little-endian number 14 bytes into the next header, so its low byte is head[28].
    const QByteArray head = file.read(30);
    ASSERT_EQ(head.size(), 30);
    EXPECT_TRUE(head.startsWith("BM"));
    EXPECT_EQ(static_cast<unsigned char>(head[28]), 24) << "bits per pixel";
    // PNG and BMP files may load in different pixel formats, and images of different formats do
    // not compare as equal. Converting both leaves only the colours to compare, which also
    // requires the two runs to draw the same picture.
    EXPECT_EQ(QImage(QString::fromStdString(bmp)).convertToFormat(QImage::Format_RGB32),
              image.convertToFormat(QImage::Format_RGB32));
    std::remove(png.c_str());
    std::remove(bmp.c_str());
}

TEST_F(RenderCli, EmptyModelGivesTheBackgroundOnly)
{
    const std::string png = Out("none.png");
    // The function is -1 everywhere and never crosses zero, so there is no surface to draw. This
    // must count as a success, not as an error.
    const std::string none = WriteTempFile("none.qv", "none(x[3],a[0]){ none = -1; }");
    const testing::CliResult r = RunCli("render " + none + " -o " + png + " --size 64,48");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("triangles 0"), std::string::npos) << r.out;
    QImage image(QString::fromStdString(png));
    ASSERT_EQ(image.size(), QSize(64, 48));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The assertion stops at the first wrong pixel, where an expectation could report up
            // to 64 * 48 = 3072 failures.
            ASSERT_EQ(image.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
        }
    }
    std::remove(png.c_str());
}

TEST_F(RenderCli, ExitCodes)
{
    const std::string png = Out("x.png");
    const std::string flat = WriteTempFile("flat.qv", "flat(x[1],a[0]){ flat = x[1]; }");
    // The expression after the equals sign is missing, so the file can be read but does not
    // compile.
    const std::string broken = WriteTempFile("broken.qv", "f(x[3],a[0]){ f = ; }");
    struct Case
    {
        const char* name;
        std::string args;
        int exitCode;
        const char* message;  // in standard error
    };
    // The rows cover the stages of a run: the command line, reading the source, compiling,
    // choosing the object and creating the image. A compile error is the one case with exit code
    // 1, and its lines go to standard output, while the usage and output errors go to standard
    // error.
    const Case cases[] = {
        {"no image", ball, 2, "no image given"},
        {"not an image", ball + " -o x.jpg", 2, "ending in .png or .bmp"},
        {"bad size", ball + " -o " + png + " --size 0,10", 2, "--size takes"},
        {"bad grid", ball + " -o " + png + " --grid 1,2,3", 2, "--grid takes"},
        {"bad threads", ball + " -o " + png + " --threads 0", 2, "--threads takes"},
        {"unknown option", ball + " -o " + png + " --box 1", 2, "unknown option"},
        {"unreadable file", Out("missing.qv") + " -o " + png, 2, "cannot read"},
        {"no such object", ball + " -o " + png + " --object nope", 2, "no object named"},
        {"not a solid", flat + " -o " + png, 2, "not a solid"},
        {"compile error", broken + " -o " + png, 1, ""},
        {"unwritable image", ball + " -o " + Out("no/such/dir.png"), 3, "cannot create"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::CliResult r = RunCli("render " + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Every row that could have written an image used this path, so a file here means that a
    // refused run still left something behind.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(png))) << "no image from a failed run";
}

// quarvel-cli hands the drawing commands to quarvel-cli-draw beside it and computes the rest
// itself: alone in a folder it still checks, and a drawing command says what it cannot start.
TEST_F(RenderCli, AloneTheToolComputesAndSaysWhyItCannotDraw)
{
    const std::string folder = Out("alone");
    // QUARVEL_CLI is a string literal that the compiler joins with its neighbours. Only this one
    // program is copied, so the new folder has no drawing tool beside it.
    ASSERT_EQ(std::system(("mkdir -p " + folder + " && cp " QUARVEL_CLI " " + folder).c_str()), 0);
    const std::string alone = folder + "/quarvel-cli";
    const testing::CliResult check = testing::RunTool(alone, "check " + ball);
    EXPECT_EQ(check.exitCode, 0) << check.err;
    // The line holds the name, the 3 x values and the 0 a values of the ball, which shows that
    // checking works without the drawing tool.
    EXPECT_EQ(check.out, "ball 3 0\n");
    const std::string png = Out("alone.png");
    // All three commands must fail alike, with the full path they tried and the system's reason,
    // so the whole text is compared and not just a part.
    for (const char* command : {"render", "raytrace", "plot"}) {
        SCOPED_TRACE(command);
        const testing::CliResult r =
            testing::RunTool(alone, std::string(command) + " " + ball + " -o " + png);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, std::string("quarvel-cli: ") + command + ": cannot start " + folder +
                             "/quarvel-cli-draw: No such file or directory\n");
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(png)));
    // Beside its drawing tool, the same copy draws.
    ASSERT_EQ(std::system(("ln -sf $(dirname " QUARVEL_CLI ")/quarvel-cli-draw " + folder).c_str()),
              0);
    // The small image keeps this run short, as only the start of the drawing tool is in question
    // here.
    const testing::CliResult drawn =
        testing::RunTool(alone, "render " + ball + " -o " + png + " --size 40,30");
    EXPECT_EQ(drawn.exitCode, 0) << drawn.err;
    EXPECT_TRUE(QFile::exists(QString::fromStdString(png)));
}

}  // namespace
}  // namespace quarvel
