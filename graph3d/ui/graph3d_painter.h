// Replays a CGraph3DScene into the OpenGL context that is current, with fixed-function calls
// only (a compatibility context): the graph window draws with it, and so can an off-screen
// buffer of a batch tool. No Qt here.
#pragma once

#include "graph3d/graph3d_scene.h"

namespace quarvel {

class Graph3DPainter
{
public:
    Graph3DPainter() = default;
    Graph3DPainter(const Graph3DPainter&) = delete;
    Graph3DPainter& operator=(const Graph3DPainter&) = delete;

    // Compiles the 15 stroke-font glyphs into consecutive display lists of the current context.
    // Returns 0 when the context gives no lists; Draw then draws the glyphs directly.
    int Init();
    // Deletes the lists; the context they were made in must be current. Harmless without lists.
    void Release();
    bool HasFont() const { return m_fontBase != 0; }

    // Clears colour and depth to white and far, sets depth testing and draws the scene: axes,
    // ticks, grid and labels first, then the surface, then glFinish. The caller sets the
    // viewport.
    void Draw(const CGraph3DScene& scene) const;

private:
    void DrawGlyph(int glyph) const;

    unsigned m_fontBase = 0;  // first of kStrokeGlyphCount lists, 0 without
};

}  // namespace quarvel
