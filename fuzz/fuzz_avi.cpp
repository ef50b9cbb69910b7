// The AVI reader on any bytes: the input is written to a file and read by ReadAviFile; every
// picture chunk it reports is then read by ReadAviFrame. A corrupt or truncated film must give 0
// with a message, never a read past a buffer; a frame that is read must be a well-formed DIB of
// the stream's format.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "fuzz/fuzz_common.h"
#include "output/avi.h"
#include "output/dib.h"

namespace {

std::string ScratchPath()
{
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
           "/quarvel-fuzz-avi-" + std::to_string(static_cast<long>(getpid())) + ".avi";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quarvel;
    static const std::string path = ScratchPath();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    std::fclose(f);
    if (!written) {
        return 0;
    }
    AviInfo info;
    const char* message = nullptr;
    if (!ReadAviFile(path, info, message)) {
        fuzz::Require(message != nullptr, "a refused film carries no message");
        return 0;
    }
    int read = 0;
    for (const AviChunk& chunk : info.chunks) {
        if (chunk.size == 0 || read >= 64) {
            continue;
        }
        ++read;
        PackedDib dib;
        message = nullptr;
        if (ReadAviFrame(path, info, chunk, dib, message)) {
            fuzz::Require(!dib.Empty() && dib.Bytes().size() >= dib.BitsOffset() + dib.ImageSize(),
                          "a frame read is not a whole DIB");
        } else {
            fuzz::Require(message != nullptr, "a refused frame carries no message");
        }
    }
    return 0;
}
