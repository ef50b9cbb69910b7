// Source loading: the input becomes a file on disk (any bytes, any line ends, up to a few
// megabytes) that CompiledSource::Load and SourceCache::GetCompiled read. A form feed splits the
// input into a library file and a program file. Load must agree with compiling the converted text
// directly, and everything the cache hands out must be usable (clone, lookup, error text).
//
// Size: an input that starts with the byte 0xFF and a count byte n stands for the rest repeated
// until 16 KiB (n even) or 32 KiB (n odd), for files larger than the inputs libFuzzer makes.
// Larger files take no other path through the reader or the compiler (the limits that need more
// text are per object, and a repeated unit makes many small objects), while each unit compiles
// the text several times: at 32 KiB the target stays fast with the sanitizers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdlib.h>
#include <string>
#include <unistd.h>

#include "fuzz/fuzz_common.h"
#include "sources/compiled_source.h"
#include "sources/source_cache.h"

namespace {

using namespace quarvel;

// A folder of this process's own; a plain array, so it outlives every destructor that exit runs
// before the clean-up below.
char g_tempDir[64];

void RemoveTempDir()
{
    std::remove((std::string(g_tempDir) + "/program.qv").c_str());
    std::remove((std::string(g_tempDir) + "/library.qv").c_str());
    ::rmdir(g_tempDir);
}

// Made on first use and removed again when the fuzzer exits normally (a crash leaves it).
const char* TempDir()
{
    static const bool made = [] {
        // In memory where there is such a folder: every unit writes and reads its files.
        bool ok = false;
        for (const char* base : {"/dev/shm", "/tmp"}) {
            std::snprintf(g_tempDir, sizeof g_tempDir, "%s/quarvel-fuzz-load-XXXXXX", base);
            if (mkdtemp(g_tempDir) != nullptr) {
                ok = true;
                break;
            }
        }
        fuzz::Require(ok, "cannot make a temporary folder");
        std::atexit(RemoveTempDir);
        return true;
    }();
    (void)made;
    return g_tempDir;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // A fresh file each time: truncating one that holds data makes some file systems (ext4's
    // auto_da_alloc) flush it at close, which costs more than the whole rest of a small unit.
    std::remove(path.c_str());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    fuzz::Require(f != nullptr, "cannot write the temporary file");
    fuzz::Require(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(),
                  "short write of the temporary file");
    std::fclose(f);
}

constexpr size_t kDirectCheckBytes = 16 * 1024;

std::string Expand(const std::uint8_t* data, size_t size)
{
    const char* p = reinterpret_cast<const char*>(data);
    if (size < 3 || data[0] != 0xFF) {
        return std::string(p, size);
    }
    const size_t target = (static_cast<size_t>(data[1] % 2) + 1) * 16 * 1024;
    const std::string unit(p + 2, size - 2);
    std::string out;
    out.reserve(target + unit.size());
    while (out.size() < target) {
        out += unit;
    }
    return out;
}

// What Load of these bytes must give: compiled the way CompileInput does it.
// text is the file's bytes with their line ends converted.
void CheckAgainstDirect(const std::string& text, const CompiledSource& loaded,
                        const CompiledSource* library)
{
    CompiledObjectList objects;
    CompileErrorList errors;
    const bool useLibrary = library != nullptr && library->firstErrorMessage == nullptr;
    fuzz::Require(CompileProgram(text.c_str(), objects, errors,
                                 useLibrary ? &library->objects : nullptr) == 1,
                  "direct compile ran out of memory");
    fuzz::Require(objects.size() == loaded.objects.size(), "Load and CompileProgram differ");
    fuzz::Require(errors.empty() == (loaded.firstErrorMessage == nullptr),
                  "Load and CompileProgram differ on errors");
    if (!errors.empty()) {
        fuzz::Require(fuzz::SameMessage(errors[0].message, loaded.firstErrorMessage) &&
                          errors[0].line == loaded.firstErrorLine &&
                          errors[0].column == loaded.firstErrorColumn,
                      "Load stored another first error");
        fuzz::Require(!loaded.FormatError().empty(), "no error text for an error");
    }
    for (size_t i = 0; i < objects.size(); ++i) {
        fuzz::Require(fuzz::SameObject(*objects[i], *loaded.objects[i]),
                      "Load compiled another object");
        fuzz::Require(loaded.FindObject(objects[i]->name) != nullptr, "FindObject misses");
    }
}

void Exercise(const CompiledSource& source)
{
    CompiledSourcePtr clone = source.Clone();
    fuzz::Require(clone != nullptr, "Clone failed without memory pressure");
    fuzz::Require(clone->objects.size() == source.objects.size(), "Clone lost objects");
    (void)source.DisplayName(false);
    (void)source.FormatError();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::string bytes = Expand(data, size);
    const size_t ff = bytes.find('\f');
    const std::string programBytes = ff == std::string::npos ? bytes : bytes.substr(ff + 1);
    const std::string programPath = std::string(TempDir()) + "/program.qv";
    const std::string libraryPath = std::string(TempDir()) + "/library.qv";
    WriteFile(programPath, programBytes);

    CompiledSourcePtr library;
    if (ff != std::string::npos) {
        const std::string libraryBytes = bytes.substr(0, ff);
        WriteFile(libraryPath, libraryBytes);
        library = std::make_unique<CompiledSource>();
        std::string converted = libraryBytes;
        const int readable = ConvertLineEnds(converted);
        fuzz::Require(library->Load(libraryPath, nullptr) == readable,
                      "library Load disagrees with line-end conversion");
        if (!readable) {
            library.reset();
        }
    }

    std::string converted = programBytes;
    const int readable = ConvertLineEnds(converted);
    CompiledSource source;
    const int loaded = source.Load(programPath, library.get());
    fuzz::Require(loaded == readable, "Load disagrees with line-end conversion");
    if (loaded) {
        // The direct compile is a third compile of the same text through the same code; for the
        // expanded files (kDirectCheckBytes and more) Load and the cache are checked against
        // each other only.
        if (programBytes.size() < kDirectCheckBytes) {
            CheckAgainstDirect(converted, source, library.get());
        }
        Exercise(source);
    } else {
        fuzz::Require(source.objects.empty() && source.firstErrorMessage == nullptr,
                      "a failed Load left objects or an error");
    }

    SourceCache cache;
    cache.SetLibrary(std::move(library));
    for (int round = 0; round < 2; ++round) {
        CompiledSource* cached = cache.GetCompiled(programPath);
        fuzz::Require((cached != nullptr) == (loaded == 1), "GetCompiled disagrees with Load");
        if (cached != nullptr) {
            fuzz::Require(cached->objects.size() == source.objects.size(),
                          "GetCompiled compiled another program");
            Exercise(*cached);
        }
        fuzz::Require(cache.Count() == (loaded ? 1 : 0), "cache holds the wrong entries");
    }
    return 0;
}
