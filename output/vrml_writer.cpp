/*
 * Writes triangle meshes as VRML text. WriteVrml checks all shapes first, then opens an AtomicFile
 * and lets WriteShape send each shape's colour, points and indices through a buffering TextWriter.
 * Success is passed along as an int, so the first failed write stops all later output. The buffer
 * must be flushed before the file is committed, or the tail of the text would be lost.
 */
#include "output/vrml_writer.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "output/atomic_file.h"
#include "output/number_text.h"

namespace quarvel {

namespace {

// Text is gathered into a buffer of about this many bytes before it goes to the file.
constexpr std::size_t kChunk = 1 << 16;

// Joins many short pieces of text into large writes. It only refers to the file, which must
// outlive it, and it has no destructor that flushes, so the owner must call Flush at the end.
class TextWriter
{
public:
    // The 256 spare bytes let a short piece added just below kChunk fit without a reallocation.
    explicit TextWriter(AtomicFile& file) : m_file(file) { m_buffer.reserve(kChunk + 256); }
    int Text(const char* text)
    {
        m_buffer += text;
        return m_buffer.size() >= kChunk ? Flush() : 1;
    }
    int Number(double value)
    {
        char number[kNumberTextSize];
        NumberText(value, number);
        return Text(number);
    }
    int Index(unsigned long long value) { return Text(std::to_string(value).c_str()); }
    int Flush()
    {
        // The buffer is cleared even when the write fails, so callers must stop on 0 and not
        // retry.
        const int ok = m_file.Write(m_buffer.data(), m_buffer.size());
        m_buffer.clear();
        return ok;
    }

private:
    AtomicFile& m_file;
    std::string m_buffer;
};

// Limits a colour component to 0..1: 2.5 gives 1 and -0.5 gives 0.
double Unit(float component)
{
    // NaN becomes 0, as std::clamp would pass it through.
    return component > 0.0f ? std::min(1.0, static_cast<double>(component)) : 0.0;
}

// Needs a mesh that WriteVrml has already checked, since neither the pointer nor the indices are
// tested here. Each step runs only while ok is nonzero.
int WriteShape(TextWriter& w, const VrmlShape& shape)
{
    const TriangleMesh& mesh = *shape.mesh;
    int ok = w.Text("Shape {\n  appearance Appearance {\n    material Material { diffuseColor ");
    ok = ok && w.Number(Unit(shape.red)) && w.Text(" ") && w.Number(Unit(shape.green)) &&
         w.Text(" ") && w.Number(Unit(shape.blue)) && w.Text(" }\n  }\n");
    ok = ok && w.Text(
                   "  geometry IndexedFaceSet {\n    solid TRUE\n    ccw TRUE\n"
                   "    coord Coordinate {\n      point [\n");
    // Three floats make one vertex; a leftover one or two are ignored.
    const std::size_t vertices = mesh.positions.size() / 3;
    for (std::size_t i = 0; ok && i < vertices; ++i) {
        ok = w.Text("        ") && w.Number(mesh.positions[3 * i]) && w.Text(" ") &&
             w.Number(mesh.positions[3 * i + 1]) && w.Text(" ") &&
             w.Number(mesh.positions[3 * i + 2]) && w.Text(i + 1 < vertices ? ",\n" : "\n");
    }
    ok = ok && w.Text("      ]\n    }\n    coordIndex [\n");
    const std::size_t triangles = mesh.triangles.size() / 3;
    // The index -1 ends each face, so triangle 0, 1, 2 is written as "0 1 2 -1", with a comma
    // after all but the last.
    for (std::size_t t = 0; ok && t < triangles; ++t) {
        ok = w.Text("      ") && w.Index(mesh.triangles[3 * t]) && w.Text(" ") &&
             w.Index(mesh.triangles[3 * t + 1]) && w.Text(" ") &&
             w.Index(mesh.triangles[3 * t + 2]) && w.Text(t + 1 < triangles ? " -1,\n" : " -1\n");
    }
    return ok && w.Text("    ]\n  }\n}\n");
}

}  // namespace

int WriteVrml(const std::string& path, const std::vector<VrmlShape>& shapes, const char*& message,
              int* errorNumber)
{
    if (errorNumber != nullptr) {
        *errorNumber = 0;
    }
    // All shapes are checked before the file is opened, so bad input causes no file activity.
    for (const VrmlShape& shape : shapes) {
        if (shape.mesh == nullptr) {
            message = "a shape has no mesh";
            return 0;
        }
        for (float x : shape.mesh->positions) {
            if (!std::isfinite(x)) {
                message = "the mesh has a point that is not a finite number";
                return 0;
            }
        }
        // The division matches the one in WriteShape: 7 floats give 2 vertices, so index 2 is
        // refused.
        const std::size_t vertices = shape.mesh->positions.size() / 3;
        for (std::uint32_t index : shape.mesh->triangles) {
            if (index >= vertices) {
                message = "the mesh refers to a missing vertex";
                return 0;
            }
        }
    }
    AtomicFile file;
    int ok = file.Open(path);
    if (ok) {
        try {
            TextWriter writer(file);
            ok = writer.Text("#VRML V2.0 utf8\n# Quarvel polygonized model\n");
            for (const VrmlShape& shape : shapes) {
                // Fewer than three indices make no triangle, and the shape would be an empty face
                // set.
                if (ok && shape.mesh->triangles.size() >= 3) {
                    ok = WriteShape(writer, shape);
                }
            }
            ok = ok && writer.Flush();
        } catch (const std::bad_alloc&) {
            // Growing the buffer or building an index string can throw; errorNumber keeps the 0
            // set at the start.
            file.Abort();
            message = "out of memory while writing the file";
            return 0;
        }
        ok = ok && file.Commit();
    }
    if (!ok) {
        file.Abort();
        message = file.Message() != nullptr ? file.Message() : "cannot write the file";
        if (errorNumber != nullptr) {
            *errorNumber = file.ErrorNumber();
        }
        return 0;
    }
    return 1;
}

}  // namespace quarvel
