#include "output/mesh_writer.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "output/atomic_file.h"
#include "output/number_text.h"

namespace quarvel {

namespace {

// Writes are gathered into a buffer of this many bytes before they go to the file.
constexpr std::size_t kChunk = 1 << 20;

// The file's bytes, formatted in place in a buffer that goes to the file when full.
class ChunkedWriter
{
public:
    explicit ChunkedWriter(AtomicFile& file) : m_file(file), m_buffer(new char[kChunk]) {}
    // Room for n (at most kChunk) more bytes, to be filled at once; nullptr when a write failed.
    char* Room(std::size_t n)
    {
        if (m_used + n > kChunk && !Flush()) {
            return nullptr;
        }
        char* room = m_buffer.get() + m_used;
        m_used += n;
        return room;
    }
    int Bytes(const void* data, std::size_t size)
    {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            const std::size_t n = size < kChunk ? size : kChunk;
            char* room = Room(n);
            if (room == nullptr) {
                return 0;
            }
            std::memcpy(room, p, n);
            p += n;
            size -= n;
        }
        return 1;
    }
    int Text(const char* text) { return Bytes(text, std::strlen(text)); }
    int Flush()
    {
        const int ok = m_file.Write(m_buffer.get(), m_used);
        m_used = 0;
        return ok;
    }

private:
    AtomicFile& m_file;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_used = 0;
};

// Little-endian encodings, whatever the host order.
char* PutU32(char* p, std::uint32_t v)
{
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>(v >> 8 & 0xFF);
    p[2] = static_cast<char>(v >> 16 & 0xFF);
    p[3] = static_cast<char>(v >> 24 & 0xFF);
    return p + 4;
}

char* PutF32(char* p, float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return PutU32(p, bits);
}

int WriteStl(ChunkedWriter& w, const TriangleMesh& mesh)
{
    char header[80] = {};
    std::snprintf(header, sizeof header, "Quarvel binary STL");
    int ok = w.Bytes(header, sizeof header);
    const std::size_t count = mesh.triangles.size() / 3;
    char countBytes[4];
    PutU32(countBytes, static_cast<std::uint32_t>(count));
    ok = ok && w.Bytes(countBytes, 4);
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
        // The normal, the three corners and a zero attribute count: 50 bytes.
        char* r = w.Room(50);
        if (r == nullptr) {
            return 0;
        }
        for (double x : n) {
            r = PutF32(r, static_cast<float>(x));
        }
        for (const float* q : {a, b, c}) {
            r = PutF32(PutF32(PutF32(r, q[0]), q[1]), q[2]);
        }
        r[0] = 0;
        r[1] = 0;
    }
    return ok;
}

// Appends the decimal digits of v and returns the end.
char* PutDecimal(char* p, unsigned long long v)
{
    return std::to_chars(p, p + 20, v).ptr;
}

int WriteObj(ChunkedWriter& w, const TriangleMesh& mesh)
{
    int ok = w.Text("# Quarvel mesh\n");
    const std::size_t vertices = mesh.positions.size() / 3;
    for (std::size_t i = 0; ok && i < vertices; ++i) {
        // "v" and three numbers of at most kNumberTextSize - 1 characters, each after a blank.
        char line[2 + 3 * kNumberTextSize];
        char* end = line;
        *end++ = 'v';
        for (int k = 0; k < 3; ++k) {
            char number[kNumberTextSize];
            const int length = NumberText(mesh.positions[3 * i + k], number);
            *end++ = ' ';
            std::memcpy(end, number, static_cast<std::size_t>(length));
            end += length;
        }
        *end++ = '\n';
        ok = w.Bytes(line, static_cast<std::size_t>(end - line));
    }
    for (std::size_t t = 0; ok && t + 2 < mesh.triangles.size(); t += 3) {
        // OBJ counts vertices from 1.
        char line[2 + 3 * 21];
        char* end = line;
        *end++ = 'f';
        for (int k = 0; k < 3; ++k) {
            *end++ = ' ';
            end = PutDecimal(end, static_cast<unsigned long long>(mesh.triangles[t + k]) + 1);
        }
        *end++ = '\n';
        ok = w.Bytes(line, static_cast<std::size_t>(end - line));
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
    const std::size_t vertices = mesh.positions.size() / 3;
    for (std::size_t i = 0; ok && i < vertices; ++i) {
        char* r = w.Room(12);
        if (r == nullptr) {
            return 0;
        }
        const float* q = &mesh.positions[3 * i];
        PutF32(PutF32(PutF32(r, q[0]), q[1]), q[2]);
    }
    for (std::size_t t = 0; ok && t + 2 < mesh.triangles.size(); t += 3) {
        char* r = w.Room(13);
        if (r == nullptr) {
            return 0;
        }
        r[0] = 3;
        PutU32(PutU32(PutU32(r + 1, mesh.triangles[t]), mesh.triangles[t + 1]),
               mesh.triangles[t + 2]);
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
