// Drawing a scene without any window or X server: an EGL context on Mesa's surfaceless platform
// (desktop OpenGL, compatibility profile), a framebuffer object, and glReadPixels into an image.
// The renderer is the window's (GlRenderer), so both give the same pixels.
#pragma once

#include <QImage>

namespace quarvel {

class PolyScene;

class OffscreenGl
{
public:
    OffscreenGl() = default;
    OffscreenGl(const OffscreenGl&) = delete;
    OffscreenGl& operator=(const OffscreenGl&) = delete;
    ~OffscreenGl();

    // Makes a context of its own current on this thread with a width x height colour and depth
    // target. Returns 0 with a message (a static text) when EGL, the context or the target
    // cannot be had.
    int Open(int width, int height);
    const char* Message() const { return m_message; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // The target's pixels, top row first, as an RGB32 image (null on failure).
    QImage ReadImage() const;
    // Frees the target and the context.
    void Close();

private:
    void* m_display = nullptr;
    void* m_context = nullptr;
    unsigned m_framebuffer = 0;
    unsigned m_color = 0;
    unsigned m_depth = 0;
    int m_width = 0;
    int m_height = 0;
    const char* m_message = nullptr;
};

// Draws scene (created and built) into a width x height image off screen. Returns 0 with
// message set when no context can be had or the drawing fails.
int RenderSceneImage(PolyScene& scene, int width, int height, QImage& image, const char*& message);

}  // namespace quarvel
