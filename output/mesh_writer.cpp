#include "output/mesh_writer.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "output/atomic_file.h"
#include "output/number_text.h"

namespace quarvel {

namespace {

// Writes are gathered into a buffer of this many bytes before they go to the file.
constexpr std::size_t kChunk = 1 << 16;

class ChunkedWriter
{
public:
    explicit ChunkedWriter(AtomicFile& file) : m_file(file) { m_buffer.reserve(kChunk); }
    int Bytes(const void* data, std::size_t size)
    {
        const char* p = static_cast<const char*>(data);
        m_buffer.insert(m_buffer.end(), p, p + size);
        return m_buffer.size() >= kChunk ? Flush() : 1;
    }
    // Little-endian encodings, whatever the host order.
    int U32(std::uint32_t v)
    {
        const unsigned char b[4] = {
            static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
            static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        return Bytes(b, 4);
    }
    int F32(float f)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return U32(bits);
    }
    int Text(const char* text) { return Bytes(text, std::strlen(text)); }
    int Flush()
    {
        const int ok = m_file.Write(m_buffer.data(), m_buffer.size());
        m_buffer.clear();
        return ok;
    }

private:
    AtomicFile& m_file;
    std::vector<char> m_buffer;
};

int WriteStl(ChunkedWriter& w, const TriangleMesh& mesh)
{
    char header[80] = {};
    std::snprintf(header, sizeof header, "Quarvel binary STL");
    int ok = w.Bytes(header, sizeof header);
    const std::size_t count = mesh.triangles.size() / 3;
    ok = ok && w.U32(static_cast<std::uint32_t>(count));
    const float* p = mesh.positions.data();
    for (std::size_t t = 0; ok && t < count; ++t) {
        const float* a = p + 3 * static_cast<std::size_t>(mesh.triangles[3 * t]);
        const float* b = p + 3 * static_cast<std::size_t>(mesh.triangles[3 * t + 1]);
        const float* c = p + 3 * static_cast<std::size_t>(mesh.triangles[3 * t + 2]);
        const double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
        const double v[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
        double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                       u[0] * v[1] - u[1] * v[0]};
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (double& x : n) {
            x = len > 0.0 ? x / len : 0.0;
        }
        for (double x : n) {
            ok = ok && w.F32(static_cast<float>(x));
        }
        for (const float* q : {a, b, c}) {
            ok = ok && w.F32(q[0]) && w.F32(q[1]) && w.F32(q[2]);
        }
        const unsigned char attribute[2] = {0, 0};
        ok = ok && w.Bytes(attribute, 2);
    }
    return ok;
}

int WriteObj(ChunkedWriter& w, const TriangleMesh& mesh)
{
    char line[128];
    int ok = w.Text("# Quarvel mesh\n");
    const std::size_t vertices = mesh.positions.size() / 3;
    for (std::size_t i = 0; ok && i < vertices; ++i) {
        ok = w.Text("v");
        for (int k = 0; ok && k < 3; ++k) {
            char number[kNumberTextSize];
            NumberText(mesh.positions[3 * i + k], number);
            ok = w.Text(" ") && w.Text(number);
        }
        ok = ok && w.Text("\n");
    }
    for (std::size_t t = 0; ok && t + 2 < mesh.triangles.size(); t += 3) {
        // OBJ counts vertices from 1.
        std::snprintf(line, sizeof line, "f %llu %llu %llu\n",
                      static_cast<unsigned long long>(mesh.triangles[t]) + 1,
                      static_cast<unsigned long long>(mesh.triangles[t + 1]) + 1,
                      static_cast<unsigned long long>(mesh.triangles[t + 2]) + 1);
        ok = w.Text(line);
    }
    return ok;
}

int WritePly(ChunkedWriter& w, const TriangleMesh& mesh)
{
    char header[512];
    std::snprintf(header, sizeof header,
                  "ply\nformat binary_little_endian 1.0\ncomment Quarvel mesh\n"
                  "element vertex %llu\nproperty float x\nproperty float y\nproperty float z\n"
                  "element face %llu\nproperty list uchar uint vertex_indices\nend_header\n",
                  static_cast<unsigned long long>(mesh.positions.size() / 3),
                  static_cast<unsigned long long>(mesh.triangles.size() / 3));
    int ok = w.Text(header);
    for (std::size_t i = 0; ok && i < mesh.positions.size(); ++i) {
        ok = w.F32(mesh.positions[i]);
    }
    const unsigned char three = 3;
    for (std::size_t t = 0; ok && t + 2 < mesh.triangles.size(); t += 3) {
        ok = w.Bytes(&three, 1) && w.U32(mesh.triangles[t]) && w.U32(mesh.triangles[t + 1]) &&
             w.U32(mesh.triangles[t + 2]);
    }
    return ok;
}

}  // namespace

int MeshFormatFromPath(const std::string& path, MeshFormat& format)
{
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return 0;
    }
    std::string ext;
    for (char c : path.substr(dot + 1)) {
        ext += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (ext == "stl") {
        format = MeshFormat::kStl;
    } else if (ext == "obj") {
        format = MeshFormat::kObj;
    } else if (ext == "ply") {
        format = MeshFormat::kPly;
    } else {
        return 0;
    }
    return 1;
}

int WriteMesh(const std::string& path, MeshFormat format, const TriangleMesh& mesh,
              const char*& message, int* errorNumber)
{
    if (errorNumber != nullptr) {
        *errorNumber = 0;
    }
    const std::size_t vertices = mesh.positions.size() / 3;
    for (std::uint32_t index : mesh.triangles) {
        if (index >= vertices) {
            message = "the mesh refers to a missing vertex";
            return 0;
        }
    }
    if (mesh.triangles.size() / 3 > 0xFFFFFFFFull) {
        message = "the mesh has too many triangles";
        return 0;
    }
    AtomicFile file;
    int ok = file.Open(path);
    if (ok) {
        try {
            ChunkedWriter writer(file);
            switch (format) {
                case MeshFormat::kStl:
                    ok = WriteStl(writer, mesh);
                    break;
                case MeshFormat::kObj:
                    ok = WriteObj(writer, mesh);
                    break;
                case MeshFormat::kPly:
                    ok = WritePly(writer, mesh);
                    break;
            }
            ok = ok && writer.Flush();
        } catch (const std::bad_alloc&) {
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
