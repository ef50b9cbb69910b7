#include "sources/source_text.h"

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace quarvel {

int ConvertLineEnds(std::string& text)
{
    size_t out = 0;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c == '\r') {
            if (i + 1 >= n || text[i + 1] != '\n') {
                return 0;
            }
            c = '\n';
            ++i;
        }
        text[out++] = c;
    }
    text.resize(out);
    return 1;
}

int GetFileTime(const std::string& path, FileTime& time)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        return 0;
    }
    time = static_cast<FileTime>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return 1;
}

int ReadSourceFile(const std::string& path, std::string& text, FileTime* time)
{
    text.clear();
    // Opened without blocking, so that a named pipe without a writer is refused by the type check
    // below instead of hanging the caller; reads of a regular file are not affected.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(::fdopen(fd, "rb"), &std::fclose);
    if (!file) {
        ::close(fd);
        return 0;
    }
    struct stat st;
    if (::fstat(fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size > kMaxSourceFileBytes) {
        return 0;
    }
    if (time != nullptr) {
        *time = static_cast<FileTime>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    try {
        text.resize(static_cast<size_t>(st.st_size));
        size_t got = std::fread(text.data(), 1, text.size(), file.get());
        // A file that grew after the size was taken is read up to the limit only.
        if (got != text.size() || std::ferror(file.get())) {
            text.clear();
            return 0;
        }
    } catch (...) {
        text.clear();
        return 0;
    }
    if (!ConvertLineEnds(text)) {
        text.clear();
        return 0;
    }
    return 1;
}

}  // namespace quarvel

namespace quarvel {

bool IsValidUtf8(const char* data, std::size_t size, bool* multiByte)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    bool wide = false;
    std::size_t i = 0;
    while (i < size) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte gives the length and the range the second byte may take, so that
        // overlong forms, surrogates and code points above U+10FFFF are refused (RFC 3629).
        std::size_t length;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) {
                low = 0xA0;
            } else if (c == 0xED) {
                high = 0x9F;
            }
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) {
                low = 0x90;
            } else if (c == 0xF4) {
                high = 0x8F;
            }
        } else {
            return false;  // a continuation byte without a lead, C0, C1 or F5..FF
        }
        if (size - i < length) {
            return false;
        }
        if (p[i + 1] < low || p[i + 1] > high) {
            return false;
        }
        for (std::size_t k = 2; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                return false;
            }
        }
        wide = true;
        i += length;
    }
    if (multiByte != nullptr) {
        *multiByte = wide;
    }
    return true;
}

}  // namespace quarvel
