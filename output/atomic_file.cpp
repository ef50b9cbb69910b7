#include "output/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <random>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace quarvel {

namespace {

// ---- The table of temporary files a signal handler removes ----
//
// A fixed array, so that the handler neither allocates nor locks: an entry is claimed with a
// compare-exchange on its state (lock-free atomics are safe in a handler), filled, then marked
// ready. The handler claims ready entries the same way before it unlinks them, so a thread that
// drops an entry at that moment cannot reuse its path underneath.
constexpr int kSlotFree = 0;
constexpr int kSlotBusy = 1;
constexpr int kSlotReady = 2;
constexpr int kSlotCount = 64;           // open AtomicFiles at once; more are simply not covered
constexpr std::size_t kSlotPath = 4096;  // PATH_MAX on Linux

struct TempSlot
{
    std::atomic<int> state{kSlotFree};
    char path[kSlotPath];
};

TempSlot g_slots[kSlotCount];
static_assert(std::atomic<int>::is_always_lock_free);

int ClaimSlot(const std::string& path)
{
    if (path.size() >= kSlotPath) {
        return -1;
    }
    for (int i = 0; i < kSlotCount; ++i) {
        int expected = kSlotFree;
        if (g_slots[i].state.compare_exchange_strong(expected, kSlotBusy)) {
            std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
            g_slots[i].state.store(kSlotReady);
            return i;
        }
    }
    return -1;
}

void ReleaseSlot(int slot)
{
    if (slot >= 0) {
        int expected = kSlotReady;
        g_slots[slot].state.compare_exchange_strong(expected, kSlotFree);
    }
}

extern "C" void RemoveTempsAndReraise(int signal)
{
    const int saved = errno;
    for (TempSlot& slot : g_slots) {
        int expected = kSlotReady;
        if (slot.state.compare_exchange_strong(expected, kSlotBusy)) {
            ::unlink(slot.path);
        }
    }
    errno = saved;
    // SA_RESETHAND has put back the default action and SA_NODEFER leaves the signal unblocked:
    // this ends the process as the signal would have.
    ::raise(signal);
}

// ---- Temporary names ----

// FNV-1a over the target's own name (the last path component), to tell its temporaries from
// those of other targets in the same folder.
std::uint32_t NameHash(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    std::uint32_t h = 2166136261u;
    for (std::size_t i = slash == std::string::npos ? 0 : slash + 1; i < target.size(); ++i) {
        h = (h ^ static_cast<unsigned char>(target[i])) * 16777619u;
    }
    return h;
}

constexpr char kTempPrefix[] = ".~qv";
constexpr char kTempSuffix[] = ".tmp";
constexpr std::size_t kTempNameLength = 4 + 8 + 8 + 4 + 4;

std::string Folder(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    return slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
}

// A short name beside target: the target's hash, this process's id and 16 random bits. "wbx"
// below refuses an existing file, and a clash is retried with the next name.
std::string TempName(const std::string& target, unsigned attempt)
{
    static std::atomic<unsigned> counter{0};
    static const unsigned long long salt =
        std::random_device{}() ^ static_cast<unsigned long long>(
                                     std::chrono::steady_clock::now().time_since_epoch().count());
    const unsigned long long mixed =
        ((salt + attempt) * 0x9E3779B97F4A7C15ull ^ counter.fetch_add(1)) >> 23;
    char name[40];
    std::snprintf(name, sizeof name, "%s%08x%08x%04x%s", kTempPrefix, NameHash(target),
                  static_cast<unsigned>(::getpid()), static_cast<unsigned>(mixed & 0xFFFF),
                  kTempSuffix);
    return Folder(target) + name;
}

int HexValue(const char* text, int digits, unsigned& value)
{
    value = 0;
    for (int i = 0; i < digits; ++i) {
        const char c = text[i];
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) {
            return 0;
        }
        value = value * 16 + static_cast<unsigned>(d);
    }
    return 1;
}

// Removes the temporary files of target's name that a process left behind when it ended without
// cleaning up (SIGKILL, a crash, power loss): those whose process no longer exists. Files of a
// live process, this one's included, are its own business. Best effort: nothing is reported.
void RemoveStaleTemporaries(const std::string& target)
{
    const std::string folder = Folder(target);
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
        return;
    }
    const std::uint32_t hash = NameHash(target);
    while (const dirent* e = ::readdir(dir)) {
        const char* name = e->d_name;
        unsigned h = 0, pid = 0, random = 0;
        if (std::strlen(name) != kTempNameLength || std::strncmp(name, kTempPrefix, 4) != 0 ||
            std::strcmp(name + kTempNameLength - 4, kTempSuffix) != 0 ||
            !HexValue(name + 4, 8, h) || h != hash || !HexValue(name + 12, 8, pid) ||
            !HexValue(name + 20, 4, random) || pid == 0 ||
            pid > static_cast<unsigned>(std::numeric_limits<pid_t>::max()) ||
            static_cast<pid_t>(pid) == ::getpid()) {
            continue;
        }
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) {
            continue;  // alive, or another user's: not ours to judge
        }
        const std::string path = folder + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            ::unlink(path.c_str());
        }
    }
    ::closedir(dir);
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

// Opens a Unix-domain stream socket at path for writing. nullptr (errno set) when no one listens.
std::FILE* ConnectSocket(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return nullptr;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, "wb");
    if (f == nullptr) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
    }
    return f;
}

// Frees the blocks set aside past the end of a file (fallocate with FALLOC_FL_KEEP_SIZE): a
// truncate to the file's own size does so, and leaves its bytes alone, also those of a FILE*
// buffer not yet flushed (they land after the end). Returns 0 when the file system refuses.
int GiveBackReserve(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && ::ftruncate(fd, st.st_size) == 0;
}

bool IsDirect(mode_t mode)
{
    return S_ISCHR(mode) || S_ISFIFO(mode) || S_ISSOCK(mode);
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

// Resets the state and resolves target. Returns 0 (failure set) when it is a folder; 1 otherwise,
// with m_direct telling whether the target is written in place.
int AtomicFile::Begin(const std::string& target)
{
    Abort();
    m_failed = false;
    m_message = nullptr;
    m_errno = 0;
    m_direct = false;
    m_reserved = false;
    m_target = ResolveTarget(target);
    struct stat st;
    if (::stat(m_target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            Fail("the target is a folder", EISDIR);
            return 0;
        }
        m_direct = IsDirect(st.st_mode);
    }
    return 1;
}

int AtomicFile::Open(const std::string& target)
{
    if (!Begin(target)) {
        return 0;
    }
    if (m_direct) {
        struct stat st;
        errno = 0;
        m_file = ::stat(m_target.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)
                     ? ConnectSocket(m_target)
                     : std::fopen(m_target.c_str(), "wb");
        if (m_file == nullptr) {
            Fail("cannot create the file", errno);
            return 0;
        }
        return 1;
    }
    RemoveStaleTemporaries(m_target);
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        m_temp = TempName(m_target, attempt);
        // Registered before the file exists, so that no moment has a file the handler misses.
        m_slot = ClaimSlot(m_temp);
        errno = 0;
        m_file = std::fopen(m_temp.c_str(), "wbx");
        if (m_file != nullptr) {
            return 1;
        }
        const int saved = errno;
        ReleaseSlot(m_slot);
        m_slot = -1;
        if (saved != EEXIST) {
            errno = saved;
            break;
        }
    }
    Fail("cannot create the file", errno);
    m_temp.clear();
    return 0;
}

int AtomicFile::Probe(const std::string& target)
{
    if (!Begin(target)) {
        return 0;
    }
    if (m_direct) {
        if (::access(m_target.c_str(), W_OK) != 0) {
            Fail("cannot create the file", errno);
            return 0;
        }
        return 1;
    }
    if (!Open(target)) {
        return 0;
    }
    Abort();
    return 1;
}

int AtomicFile::Reserve(unsigned long long bytes)
{
    if (m_failed || m_file == nullptr) {
        Fail("cannot write the file", 0);
        return 0;
    }
    if (m_direct || bytes == 0 ||
        bytes > static_cast<unsigned long long>(std::numeric_limits<off_t>::max())) {
        return 1;
    }
    const int fd = ::fileno(m_file);
    int r;
    do {
        r = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
    } while (r != 0 && errno == EINTR);
    if (r == 0) {
        m_reserved = true;
    } else {
        // Refused, perhaps part-way (ENOSPC for a bound above the free space): what was set aside
        // goes back at once, so that the writes find all the room there is.
        GiveBackReserve(fd);
    }
    return 1;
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
    if (!m_failed && m_reserved) {
        // Were this refused, the bytes would still be right, only the room would stay taken:
        // no reason to lose the file.
        GiveBackReserve(::fileno(m_file));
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
            Forget();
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
    Forget();
}

void AtomicFile::Forget()
{
    ReleaseSlot(m_slot);
    m_slot = -1;
}

bool SameTargetFile(const std::string& a, const std::string& b)
{
    const std::string ra = ResolveTarget(a), rb = ResolveTarget(b);
    struct stat sa, sb;
    const bool haveA = ::stat(ra.c_str(), &sa) == 0, haveB = ::stat(rb.c_str(), &sb) == 0;
    if (haveA || haveB) {
        return haveA && haveB && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    }
    // Neither exists yet: the same name in the same folder. A name without a folder is in ".".
    const std::size_t sa1 = ra.rfind('/'), sb1 = rb.rfind('/');
    const std::string na = sa1 == std::string::npos ? ra : ra.substr(sa1 + 1);
    const std::string nb = sb1 == std::string::npos ? rb : rb.substr(sb1 + 1);
    if (na != nb) {
        return false;
    }
    const std::string fa = Folder(ra), fb = Folder(rb);
    struct stat da, db;
    if (::stat(fa.empty() ? "." : fa.c_str(), &da) != 0 ||
        ::stat(fb.empty() ? "." : fb.c_str(), &db) != 0) {
        return fa == fb;
    }
    return da.st_dev == db.st_dev && da.st_ino == db.st_ino;
}

void RemoveTemporaryFilesOnSignals()
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction old
        {
        };
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) {
            continue;  // a signal ignored by whoever started us stays ignored (nohup)
        }
        struct sigaction action
        {
        };
        action.sa_handler = RemoveTempsAndReraise;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace quarvel
