#include "output/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <limits>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quarvel {

namespace {

// A short name beside target that no other writer in this or another process picks at the same
// moment; "wbx" below refuses an existing file anyway, and a clash is retried with the next name.
// Its length does not depend on the target's, so any name the file system accepts can be written.
std::string TempName(const std::string& target, unsigned attempt)
{
    static std::atomic<unsigned> counter{0};
    static const unsigned long long salt =
        std::random_device{}() ^ static_cast<unsigned long long>(
                                     std::chrono::steady_clock::now().time_since_epoch().count());
    const unsigned long long mixed = (salt + attempt) * 0x9E3779B97F4A7C15ull ^
                                     (static_cast<unsigned long long>(::getpid()) << 32) ^
                                     counter.fetch_add(1);
    char name[32];
    std::snprintf(name, sizeof name, ".~qv%016llx.tmp", mixed);
    const std::size_t slash = target.rfind('/');
    return slash == std::string::npos ? std::string(name) : target.substr(0, slash + 1) + name;
}

// The file a write to path must replace: a symbolic link is followed to the file it names. A link
// that leads nowhere is replaced itself, as there is no file to keep it pointing at.
std::string ResolveTarget(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        return path;
    }
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return path;
    }
    std::string result(resolved);
    std::free(resolved);
    return result;
}

}  // namespace

AtomicFile::~AtomicFile()
{
    Abort();
}

void AtomicFile::Fail(const char* message, int errorNumber)
{
    if (!m_failed) {
        m_message = message;
        m_errno = errorNumber;
    }
    m_failed = true;
}

int AtomicFile::Open(const std::string& target)
{
    Abort();
    m_failed = false;
    m_message = nullptr;
    m_errno = 0;
    m_direct = false;
    m_target = ResolveTarget(target);
    struct stat st;
    if (::stat(m_target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            Fail("the target is a folder", EISDIR);
            return 0;
        }
        if (S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode)) {
            errno = 0;
            m_file = std::fopen(m_target.c_str(), "wb");
            if (m_file == nullptr) {
                Fail("cannot create the file", errno);
                return 0;
            }
            m_direct = true;
            return 1;
        }
    }
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        m_temp = TempName(m_target, attempt);
        errno = 0;
        m_file = std::fopen(m_temp.c_str(), "wbx");
        if (m_file != nullptr) {
            return 1;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    Fail("cannot create the file", errno);
    m_temp.clear();
    return 0;
}

int AtomicFile::Write(const void* data, std::size_t size)
{
    if (m_failed || m_file == nullptr) {
        Fail("cannot write the file", 0);
        return 0;
    }
    errno = 0;
    if (size > 0 && std::fwrite(data, 1, size, m_file) != size) {
        Fail("cannot write the file", errno);
        return 0;
    }
    return 1;
}

int AtomicFile::WriteAt(unsigned long long offset, const void* data, std::size_t size)
{
    if (m_failed || m_file == nullptr) {
        Fail("cannot write the file", 0);
        return 0;
    }
    errno = 0;
    if (offset > static_cast<unsigned long long>(std::numeric_limits<off_t>::max()) ||
        ::fseeko(m_file, static_cast<off_t>(offset), SEEK_SET) != 0 ||
        (size > 0 && std::fwrite(data, 1, size, m_file) != size) ||
        ::fseeko(m_file, 0, SEEK_END) != 0) {
        Fail("cannot write the file", errno);
        return 0;
    }
    return 1;
}

int AtomicFile::Printf(const char* format, ...)
{
    char small[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        Fail("cannot write the file", 0);
        return 0;
    }
    if (static_cast<std::size_t>(n) < sizeof small) {
        return Write(small, static_cast<std::size_t>(n));
    }
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    return Write(big.data(), static_cast<std::size_t>(n));
}

int AtomicFile::Commit()
{
    if (m_file == nullptr) {
        Fail("cannot write the file", 0);
        return 0;
    }
    errno = 0;
    if (std::fflush(m_file) != 0 || std::ferror(m_file)) {
        Fail("cannot write the file", errno);
    }
    errno = 0;
    const int closed = std::fclose(m_file);
    m_file = nullptr;
    if (closed != 0) {
        Fail("cannot write the file", errno);
    }
    if (!m_failed && m_direct) {
        return 1;
    }
    if (!m_failed) {
        errno = 0;
        if (std::rename(m_temp.c_str(), m_target.c_str()) != 0) {
            Fail("cannot move the file into place", errno);
        } else {
            m_temp.clear();
            return 1;
        }
    }
    Abort();
    return 0;
}

void AtomicFile::Abort()
{
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_temp.empty()) {
        std::remove(m_temp.c_str());
        m_temp.clear();
    }
}

}  // namespace quarvel
