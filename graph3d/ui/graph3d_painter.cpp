/*
 * Sends a prepared scene to the current OpenGL context with immediate-mode calls. Init records the
 * font glyphs into display lists, and Draw replays those lists for the labels or, without them,
 * emits the same strokes directly. Lines and labels are drawn before the surface, with the depth
 * test deciding what stays visible. The lists belong to the context that was current in Init, so
 * Draw and Release need that context or one sharing its lists.
 */
#include "graph3d/ui/graph3d_painter.h"

#include <GL/gl.h>

namespace quarvel {

namespace {

GLenum ModeOf(StrokeKind kind)
{
    switch (kind) {
        case StrokeKind::kLineLoop:
            return GL_LINE_LOOP;
        case StrokeKind::kLineStrip:
            return GL_LINE_STRIP;
        case StrokeKind::kLines:
            return GL_LINES;
        case StrokeKind::kPoint:
            return GL_POINTS;
    }
    return GL_POINTS;
}

GLenum ModeOf(GraphPrimitiveKind kind)
{
    switch (kind) {
        case GraphPrimitiveKind::kLines:
            return GL_LINES;
        case GraphPrimitiveKind::kLineStrip:
            return GL_LINE_STRIP;
        case GraphPrimitiveKind::kLineLoop:
            return GL_LINE_LOOP;
        case GraphPrimitiveKind::kPolygon:
            return GL_POLYGON;
        case GraphPrimitiveKind::kPoints:
            return GL_POINTS;
    }
    return GL_POINTS;
}

// The strokes of one glyph, 1-pixel lines; the point's dot is kStrokePointSize pixels, and the
// point size goes back to 1 afterwards.
void EmitGlyph(int glyph)
{
    for (const Stroke& stroke : GlyphStrokes(glyph)) {
        const bool point = stroke.kind == StrokeKind::kPoint;
        // The size is set outside glBegin and glEnd, where OpenGL would reject the call. While a
        // list is being compiled, both size changes are recorded and take effect at each replay.
        if (point) {
            glPointSize(kStrokePointSize);
        }
        glBegin(ModeOf(stroke.kind));
        for (const StrokePoint& p : stroke.points) {
            glVertex2d(p.x, p.y);
        }
        glEnd();
        if (point) {
            glPointSize(1.0f);
        }
    }
}

// dz is added before the model-view matrix applies, so it shifts along the graph's own z axis, not
// towards the viewer.
void Vertex(const GlVec3& v, double dz = 0.0)
{
    glVertex3d(v.x, v.y, v.z + dz);
}

}  // namespace

int Graph3DPainter::Init()
{
    // A second Init would otherwise lose the number of the old lists and leak them.
    Release();
    // glGenLists reserves a consecutive range, so glyph i is list base + i; it returns 0 on
    // failure.
    const GLuint base = glGenLists(kStrokeGlyphCount);
    if (base == 0) {
        return 0;
    }
    for (int glyph = 0; glyph < kStrokeGlyphCount; ++glyph) {
        glNewList(base + static_cast<GLuint>(glyph), GL_COMPILE);
        EmitGlyph(glyph);
        glEndList();
    }
    m_fontBase = base;
    return 1;
}

void Graph3DPainter::Release()
{
    if (m_fontBase != 0) {
        glDeleteLists(m_fontBase, kStrokeGlyphCount);
        m_fontBase = 0;
    }
}

void Graph3DPainter::DrawGlyph(int glyph) const
{
    if (m_fontBase != 0) {
        glCallList(m_fontBase + static_cast<GLuint>(glyph));
    } else {
        EmitGlyph(glyph);
    }
}

void Graph3DPainter::Draw(const CGraph3DScene& scene) const
{
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(scene.projection.m.data());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(scene.modelView.m.data());

    // Saves the scene's model-view matrix, which the labels overwrite and the surface needs again.
    glPushMatrix();
    for (const CGraphPrimitive& p : scene.lines) {
        glColor3f(p.color.red, p.color.green, p.color.blue);
        if (p.kind == GraphPrimitiveKind::kPoints) {
            glPointSize(p.width);
        } else {
            glLineWidth(p.width);
        }
        glBegin(ModeOf(p.kind));
        for (const GlVec3& v : p.vertices) {
            Vertex(v);
        }
        glEnd();
    }
    // Back to 1 pixel, since neither the glyph lines nor the surface outlines set a width of their
    // own.
    glLineWidth(1.0f);
    glPointSize(1.0f);
    for (const CGraphLabel& label : scene.labels) {
        const CGraphColor& c = kAxisColors[label.axis];
        glColor3f(c.red, c.green, c.blue);
        // Replaces the matrix instead of multiplying, so one label's placement does not carry over
        // to the next.
        glLoadMatrixd(label.modelView.m.data());
        for (const GlyphPlacement& g : label.layout.glyphs) {
            // Each g.x is measured from the start of the text; without the push and pop, the
            // offsets would add up.
            glPushMatrix();
            glTranslated(g.x, 0.0, 0.0);
            DrawGlyph(g.glyph);
            glPopMatrix();
        }
    }
    glPopMatrix();

    // The surface: per quad a white fill (both faces) and black outlines just above and below.
    const CGraphSurface& s = scene.surface;
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    GlVec3 corners[4];
    for (int i = 0; i < s.cells1; ++i) {
        for (int j = 0; j < s.cells2; ++j) {
            if (!s.Quad(i, j, corners)) {
                continue;
            }
            glColor3f(1.0f, 1.0f, 1.0f);
            glBegin(GL_POLYGON);
            for (const GlVec3& v : corners) {
                Vertex(v);
            }
            glEnd();
            glColor3f(0.0f, 0.0f, 0.0f);
            glBegin(GL_LINE_LOOP);
            for (const GlVec3& v : corners) {
                // Under GL_LESS an outline at the fill's own depth would fail the test. One copy
                // on each side of the fill keeps the edges visible from above and below.
                Vertex(v, s.offset);
            }
            glEnd();
            glBegin(GL_LINE_LOOP);
            for (const GlVec3& v : corners) {
                Vertex(v, -s.offset);
            }
            glEnd();
        }
    }
    glFinish();
}

}  // namespace quarvel
