#include "output/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <random>
#include <vector>

namespace quarvel {

namespace {

// A name that no other writer in this or another process picks at the same moment; "wx" below
// refuses an existing file anyway, and a clash is retried with the next name.
std::string TempName(const std::string& target, unsigned attempt)
{
    static std::atomic<unsigned> counter{0};
    static const unsigned long long salt =
        std::random_device{}() ^ static_cast<unsigned long long>(
                                     std::chrono::steady_clock::now().time_since_epoch().count());
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".~%llx.%x.tmp",
                  static_cast<unsigned long long>(salt + attempt), counter.fetch_add(1));
    return target + suffix;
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
    m_target = target;
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        m_temp = TempName(target, attempt);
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
