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
