/*
 * Renders a scene to an image with no window, through an EGL context without surfaces and a
 * framebuffer object. Open creates display, context and framebuffer in that order and stores each
 * handle as it comes, so Close can undo a partial start. RenderSceneImage runs the whole sequence:
 * open, draw, read back, free the renderer's buffers, and close through the destructor.
 */
#include "meshview/ui/offscreen.h"

#define GL_GLEXT_PROTOTYPES 1
#define EGL_EGLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <cstring>
#include <vector>

#include "meshview/poly_scene.h"
#include "meshview/ui/gl_renderer.h"

namespace quarvel {

OffscreenGl::~OffscreenGl()
{
    Close();
}

int OffscreenGl::Open(int width, int height)
{
    // Reopening starts from nothing, so the handles of an earlier Open are not lost.
    Close();
    // At the limit, 16384 x 16384 pixels of 4 bytes make 2^30 bytes, which still fits a signed
    // 32-bit int.
    if (width < 1 || height < 1 || width > 16384 || height > 16384) {
        m_message = "image size out of range";
        return 0;
    }
    // An extension function has to be looked up at run time; a null result is handled below like a
    // missing display.
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display =
        getPlatformDisplay != nullptr
            ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
            : EGL_NO_DISPLAY;
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        m_message = "no EGL display (surfaceless platform)";
        return 0;
    }
    // Stored after eglInitialize succeeded, so that from here on Close also terminates the
    // display.
    m_display = display;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        m_message = "EGL has no desktop OpenGL";
        Close();
        return 0;
    }
    const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    // No config is needed, as the context draws into a framebuffer object and never into an EGL
    // surface.
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        m_message = "cannot create an OpenGL context";
        Close();
        return 0;
    }
    m_context = context;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        m_message = "cannot make the OpenGL context current";
        Close();
        return 0;
    }
    glGenFramebuffers(1, &m_framebuffer);
    glGenRenderbuffers(1, &m_color);
    glGenRenderbuffers(1, &m_depth);
    // The framebuffer stays bound when Open returns, so what a renderer draws next lands in it.
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, m_color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_color);
    glBindRenderbuffer(GL_RENDERBUFFER, m_depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        m_message = "cannot create the image target";
        Close();
        return 0;
    }
    m_width = width;
    m_height = height;
    return 1;
}

QImage OffscreenGl::ReadImage() const
{
    // Without a successful Open there is no framebuffer, and the caller gets a null image.
    if (m_framebuffer == 0) {
        return QImage();
    }
    QImage image(m_width, m_height, QImage::Format_RGBA8888);
    if (image.isNull()) {
        return image;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glFinish();
    // Rows of 4-byte pixels are always a multiple of the pack alignment of 4, so they follow each
    // other without padding.
    std::vector<unsigned char> rows(static_cast<std::size_t>(m_width) * m_height * 4);
    glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // OpenGL's first row is the bottom one.
    const std::size_t stride = static_cast<std::size_t>(m_width) * 4;
    // With a height of 3, image row 0 takes OpenGL's row 2, row 1 takes row 1 and row 2 takes row
    // 0.
    for (int y = 0; y < m_height; ++y) {
        std::memcpy(image.scanLine(y), rows.data() + (m_height - 1 - y) * stride, stride);
    }
    // The 32-bit RGB format ignores the alpha that was read, so the image is opaque.
    return image.convertToFormat(QImage::Format_RGB32);
}

void OffscreenGl::Close()
{
    EGLDisplay display = static_cast<EGLDisplay>(m_display);
    // OpenGL names mean something just in their own context. When another one is current they are
    // not deleted one by one, but go with the context below.
    if (m_context != nullptr && eglGetCurrentContext() == static_cast<EGLContext>(m_context)) {
        if (m_framebuffer != 0) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &m_framebuffer);
        }
        const GLuint buffers[2] = {m_color, m_depth};
        glDeleteRenderbuffers(2, buffers);
    }
    m_framebuffer = m_color = m_depth = 0;
    if (display != EGL_NO_DISPLAY && display != nullptr) {
        // A context that is still current is not destroyed until it is released, so it is released
        // first.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (m_context != nullptr) {
            eglDestroyContext(display, static_cast<EGLContext>(m_context));
        }
        eglTerminate(display);
    }
    // Cleared handles make a second Close harmless, such as the destructor's after an explicit
    // one.
    m_context = nullptr;
    m_display = nullptr;
    m_width = m_height = 0;
}

int RenderSceneImage(PolyScene& scene, int width, int height, QImage& image, const char*& message)
{
    OffscreenGl gl;
    if (!gl.Open(width, height)) {
        message = gl.Message();
        return 0;
    }
    GlRenderer renderer;
    const int drawn = scene.Render(renderer, width, height);
    if (drawn) {
        image = gl.ReadImage();
    }
    // Must run while gl is still open: the renderer's destructor frees no buffers, and gl takes
    // the context away at the end of the scope.
    renderer.ReleaseGl();
    if (!drawn || image.isNull()) {
        message = "drawing failed";
        return 0;
    }
    return 1;
}

}  // namespace quarvel
