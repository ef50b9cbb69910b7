// GoogleTest main with a QApplication for the OpenGL window tests. They need an X server (xcb
// under Xvfb: a shown QOpenGLWidget crashes on the offscreen platform); test discovery runs
// without one, so the platform falls back to offscreen and the tests that show a window skip.
#include <cstdlib>
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
