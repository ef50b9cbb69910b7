#include "sources/source_text.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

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
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                        &std::fclose);
    if (!file) {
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
