#include "output/mesh_writer.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "output/atomic_file.h"
#include "output/number_text.h"

namespace quarvel {

namespace {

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

// Appends the decimal digits of v and returns the end.
char* PutDecimal(char* p, unsigned long long v)
{
    return std::to_chars(p, p + 20, v).ptr;
}

// Formats items [begin, end) of a section from out on and returns the end of what it wrote, at
// most (end - begin) * the section's maxBytes.
using FormatFn = char* (*)(const TriangleMesh& mesh, std::size_t begin, std::size_t end, char* out);

// One run of like items of the file (vertices, triangles), each taking at most maxBytes.
struct Section
{
    std::size_t items;
    std::size_t maxBytes;
    FormatFn format;
};

// The normal, the three corners and a zero attribute count: 50 bytes per triangle.
char* StlTriangles(const TriangleMesh& mesh, std::size_t begin, std::size_t end, char* r)
{
    const float* p = mesh.positions.data();
    for (std::size_t t = begin; t < end; ++t) {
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
            r = PutF32(r, static_cast<float>(x));
        }
        for (const float* q : {a, b, c}) {
            r = PutF32(PutF32(PutF32(r, q[0]), q[1]), q[2]);
        }
        r[0] = 0;
        r[1] = 0;
        r += 2;
    }
    return r;
}

// "v" and three numbers of at most kNumberTextSize - 1 characters, each after a blank.
constexpr std::size_t kObjVertexBytes = 2 + 3 * kNumberTextSize;

char* ObjVertices(const TriangleMesh& mesh, std::size_t begin, std::size_t end, char* out)
{
    for (std::size_t i = begin; i < end; ++i) {
        *out++ = 'v';
        for (int k = 0; k < 3; ++k) {
            char number[kNumberTextSize];
            const int length = NumberText(mesh.positions[3 * i + k], number);
            *out++ = ' ';
            std::memcpy(out, number, static_cast<std::size_t>(length));
            out += length;
        }
        *out++ = '\n';
    }
    return out;
}

// "f" and three numbers of at most 20 digits, each after a blank.
constexpr std::size_t kObjFaceBytes = 2 + 3 * 21;

char* ObjFaces(const TriangleMesh& mesh, std::size_t begin, std::size_t end, char* out)
{
    for (std::size_t t = begin; t < end; ++t) {
        *out++ = 'f';
        for (int k = 0; k < 3; ++k) {
            *out++ = ' ';
            // OBJ counts vertices from 1.
            out = PutDecimal(out, static_cast<unsigned long long>(mesh.triangles[3 * t + k]) + 1);
        }
        *out++ = '\n';
    }
    return out;
}

char* PlyVertices(const TriangleMesh& mesh, std::size_t begin, std::size_t end, char* r)
{
    for (std::size_t i = begin; i < end; ++i) {
        const float* q = &mesh.positions[3 * i];
        r = PutF32(PutF32(PutF32(r, q[0]), q[1]), q[2]);
    }
    return r;
}

char* PlyFaces(const TriangleMesh& mesh, std::size_t begin, std::size_t end, char* r)
{
    for (std::size_t t = begin; t < end; ++t) {
        r[0] = 3;
        r = PutU32(PutU32(PutU32(r + 1, mesh.triangles[3 * t]), mesh.triangles[3 * t + 1]),
                   mesh.triangles[3 * t + 2]);
    }
    return r;
}

// Items per block: a block is one helper's task and one write, of at most a few hundred
// kilobytes.
constexpr std::size_t kBlockItems = 1 << 12;
// Blocks go to the file a window at a time: the helpers format the next windows while the
// caller's thread writes one, so that a few wake-ups per megabyte suffice. The windows take turns
// in a ring of kRing buffers: the formatting runs far ahead of the writing anyway, and fewer,
// smaller buffers touch less new memory (a fresh page costs about as much as writing it to the
// file).
constexpr std::size_t kWindowBytes = std::size_t(1) << 20;
constexpr std::size_t kRing = 3;

// A block of one section: items [begin, end), formatted at `offset` in its window's buffer.
struct Block
{
    const Section* section;
    std::size_t begin, end;
    std::size_t offset;
    std::size_t used;  // bytes formatted
};

// The header, then each section's items, block by block, formatted by helper threads into the
// ring's window buffers in turn and written in order by the caller's thread. The bytes do not
// depend on who formats what.
int WriteSections(AtomicFile& file, const char* header, std::size_t headerBytes,
                  const TriangleMesh& mesh, std::initializer_list<Section> sections, int threads)
{
    // The file's size: exact when every item takes its maxBytes (STL, PLY), a bound otherwise.
    unsigned long long bound = headerBytes;
    for (const Section& s : sections) {
        bound += static_cast<unsigned long long>(s.items) * s.maxBytes;
    }
    if (!file.Reserve(bound) || !file.Write(header, headerBytes)) {
        return 0;
    }
    // The blocks, and the first block of each window (and one past the last).
    std::vector<Block> blocks;
    std::vector<std::size_t> windows{0};
    std::size_t windowBytes = 0, largest = 0;
    for (const Section& s : sections) {
        for (std::size_t begin = 0; begin < s.items; begin += kBlockItems) {
            const std::size_t end = std::min(s.items, begin + kBlockItems);
            const std::size_t room = (end - begin) * s.maxBytes;
            if (windowBytes > 0 && windowBytes + room > kWindowBytes) {
                windows.push_back(blocks.size());
                windowBytes = 0;
            }
            blocks.push_back({&s, begin, end, windowBytes, 0});
            windowBytes += room;
            largest = std::max(largest, windowBytes);
        }
    }
    windows.push_back(blocks.size());
    const std::size_t windowCount = windows.size() - 1;
    if (blocks.empty()) {
        return 1;
    }
    std::vector<std::size_t> windowOf(blocks.size());
    for (std::size_t w = 0; w < windowCount; ++w) {
        std::fill(windowOf.begin() + static_cast<std::ptrdiff_t>(windows[w]),
                  windowOf.begin() + static_cast<std::ptrdiff_t>(windows[w + 1]), w);
    }
    const std::size_t buffersWanted = std::min(windowCount, kRing);
    std::unique_ptr<char[]> buffers(new char[buffersWanted * largest]);
    const auto format = [&](std::size_t b) {
        Block& block = blocks[b];
        char* out = buffers.get() + (windowOf[b] % kRing) * largest + block.offset;
        block.used = static_cast<std::size_t>(
            block.section->format(mesh, block.begin, block.end, out) - out);
    };
    const auto writeWindow = [&](std::size_t w) {
        for (std::size_t b = windows[w]; b < windows[w + 1]; ++b) {
            // Blocks of fixed-size items fill their room exactly and so lie end to end.
            std::size_t e = b + 1;
            while (e < windows[w + 1] &&
                   blocks[e - 1].offset + blocks[e - 1].used == blocks[e].offset) {
                ++e;
            }
            const char* from = buffers.get() + (w % kRing) * largest + blocks[b].offset;
            if (!file.Write(from, blocks[e - 1].offset + blocks[e - 1].used - blocks[b].offset)) {
                return 0;
            }
            b = e - 1;
        }
        return 1;
    };

    const std::size_t helpers =
        std::min(static_cast<std::size_t>(std::max(threads, 1) - 1), blocks.size());
    std::mutex mutex;
    std::condition_variable formatted, freed;
    std::size_t done[kRing] = {};  // blocks formatted into each buffer
    std::size_t written = 0;       // windows written; windowCount + 1 after a failed write
    std::atomic<std::size_t> next{0};
    const auto help = [&] {
        for (std::size_t b = next.fetch_add(1, std::memory_order_relaxed); b < blocks.size();
             b = next.fetch_add(1, std::memory_order_relaxed)) {
            const std::size_t w = windowOf[b];
            {
                // The buffer is free once the window kRing before is written.
                std::unique_lock<std::mutex> lock(mutex);
                freed.wait(lock, [&] { return written + kRing - 1 >= w; });
                if (written > windowCount) {
                    return;  // the writing failed
                }
            }
            format(b);
            std::lock_guard<std::mutex> lock(mutex);
            if (++done[w % kRing] == windows[w + 1] - windows[w]) {
                formatted.notify_one();
            }
        }
    };
    std::vector<std::thread> started;
    for (std::size_t i = 0; i < helpers && windowCount > 0; ++i) {
        try {
            started.emplace_back(help);
        } catch (const std::system_error&) {
            break;
        } catch (const std::bad_alloc&) {
            break;
        }
    }
    int ok = 1;
    for (std::size_t w = 0; w < windowCount && ok; ++w) {
        if (started.empty()) {
            // No helper: the caller formats each window itself.
            for (std::size_t b = windows[w]; b < windows[w + 1]; ++b) {
                format(b);
            }
        } else {
            std::unique_lock<std::mutex> lock(mutex);
            formatted.wait(lock, [&] { return done[w % kRing] == windows[w + 1] - windows[w]; });
        }
        ok = writeWindow(w);
        std::lock_guard<std::mutex> lock(mutex);
        done[w % kRing] = 0;
        written = ok ? w + 1 : windowCount + 1;
        freed.notify_all();
    }
    for (std::thread& t : started) {
        t.join();
    }
    return ok;
}

int WriteStl(AtomicFile& file, const TriangleMesh& mesh, int threads)
{
    char header[84] = {};
    std::snprintf(header, 80, "Quarvel binary STL");
    const std::size_t count = mesh.triangles.size() / 3;
    PutU32(header + 80, static_cast<std::uint32_t>(count));
    return WriteSections(file, header, sizeof header, mesh, {{count, 50, StlTriangles}}, threads);
}

int WriteObj(AtomicFile& file, const TriangleMesh& mesh, int threads)
{
    const char header[] = "# Quarvel mesh\n";
    return WriteSections(file, header, sizeof header - 1, mesh,
                         {{mesh.positions.size() / 3, kObjVertexBytes, ObjVertices},
                          {mesh.triangles.size() / 3, kObjFaceBytes, ObjFaces}},
                         threads);
}

int WritePly(AtomicFile& file, const TriangleMesh& mesh, int threads)
{
    char header[512];
    const int length =
        std::snprintf(header, sizeof header,
                      "ply\nformat binary_little_endian 1.0\ncomment Quarvel mesh\n"
                      "element vertex %llu\nproperty float x\nproperty float y\nproperty float z\n"
                      "element face %llu\nproperty list uchar uint vertex_indices\nend_header\n",
                      static_cast<unsigned long long>(mesh.positions.size() / 3),
                      static_cast<unsigned long long>(mesh.triangles.size() / 3));
    return WriteSections(
        file, header, static_cast<std::size_t>(length), mesh,
        {{mesh.positions.size() / 3, 12, PlyVertices}, {mesh.triangles.size() / 3, 13, PlyFaces}},
        threads);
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
              const char*& message, int* errorNumber, int threads)
{
    if (threads <= 0) {
        threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    }
    if (errorNumber != nullptr) {
        *errorNumber = 0;
    }
    const std::size_t vertices = mesh.positions.size() / 3;
    std::uint32_t largest = 0;
    for (std::uint32_t index : mesh.triangles) {
        largest = std::max(largest, index);
    }
    if (!mesh.triangles.empty() && largest >= vertices) {
        message = "the mesh refers to a missing vertex";
        return 0;
    }
    if (mesh.triangles.size() / 3 > 0xFFFFFFFFull) {
        message = "the mesh has too many triangles";
        return 0;
    }
    AtomicFile file;
    int ok = file.Open(path);
    if (ok) {
        try {
            switch (format) {
                case MeshFormat::kStl:
                    ok = WriteStl(file, mesh, threads);
                    break;
                case MeshFormat::kObj:
                    ok = WriteObj(file, mesh, threads);
                    break;
                case MeshFormat::kPly:
                    ok = WritePly(file, mesh, threads);
                    break;
            }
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
