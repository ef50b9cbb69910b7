// The one off-screen OpenGL context through which every mesh window draws (user-interface
// thread): a QOffscreenSurface, a compatibility-profile context of the default format and one
// colour + depth framebuffer object, sized to the picture asked for. A window holds a share of it
// while it lives; the last window to go frees it, so no context outlives the toolkit.
#pragma once

#include <memory>

#include <QImage>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;

namespace quarvel {

class SharedGl
{
public:
    // The context every window shares, made on first use; null when no context can be had (then
    // nothing is kept, and the next call tries again).
    static std::shared_ptr<SharedGl> Acquire();

    SharedGl(const SharedGl&) = delete;
    SharedGl& operator=(const SharedGl&) = delete;
    ~SharedGl();

    // Makes the context current with nothing bound but the context's own surface (to free a
    // renderer's buffers). False when it cannot be made current.
    bool MakeCurrent();
    // Makes the context current and binds a width x height target (device pixels) to draw into.
    // False when the context or the target cannot be had.
    bool BeginPicture(int width, int height);
    // The target's pixels as an RGB32 image, top row first (null on failure); the context stays
    // current until DoneCurrent.
    QImage ReadPicture();
    void DoneCurrent();

private:
    SharedGl() = default;

    std::unique_ptr<QOffscreenSurface> m_surface;
    std::unique_ptr<QOpenGLContext> m_context;
    std::unique_ptr<QOpenGLFramebufferObject> m_target;
};

}  // namespace quarvel
