#include "output/film.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "output/atomic_file.h"

namespace quarvel {

namespace {

constexpr int kFilmSlots = 100;
constexpr std::size_t kCopyBlock = 512;

// The folder made absolute, without a trailing slash; the folder as given when it cannot be
// resolved (the reservation then simply fails).
std::string AbsoluteFolder(const std::string& folder)
{
    char* resolved = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    if (resolved == nullptr) {
        return folder;
    }
    std::string result(resolved);
    std::free(resolved);
    if (result.size() > 1 && result.back() == '/') {
        result.pop_back();
    }
    return result;
}

int OpenFilm(const std::string& path, int flags)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | flags, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Reads up to size bytes, going on after short reads, so that a result below size means the end
// of the file. Returns -1 on an error.
long ReadBlock(int fd, char* data, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, data + got, size - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long>(got);
}

}  // namespace

std::string UserTempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    struct stat st;
    if (tmp != nullptr && tmp[0] != '\0' && ::stat(tmp, &st) == 0 && S_ISDIR(st.st_mode)) {
        return tmp;
    }
    return "/tmp";
}

// ---- CFilmTempFile ----

CFilmTempFile::CFilmTempFile(const std::string& folder)
{
    const std::string dir = AbsoluteFolder(folder);
    for (int i = 0; i < kFilmSlots && m_lock < 0; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/~_tmp%d.avi", i);
        const std::string film = dir + name;
        const std::string lockPath = film + ".lock";
        const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (lock < 0) {
            continue;  // another user's slot, or an unusable folder
        }
        // Held by a running modeller: not ours. The lock must also still be on the file at
        // lockPath: a modeller that exits unlinks its lock file while we may hold it open.
        struct stat held, named;
        if (::flock(lock, LOCK_EX | LOCK_NB) != 0 || ::fstat(lock, &held) != 0 ||
            ::lstat(lockPath.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
            held.st_ino != named.st_ino) {
            ::close(lock);
            continue;
        }
        // The slot is ours. A film found here belongs to a modeller that ended without
        // cleaning up (a crash): it is deleted, and the reservation is created afresh.
        if (::unlink(film.c_str()) != 0 && errno != ENOENT) {
            ::unlink(lockPath.c_str());
            ::close(lock);
            continue;
        }
        const int fd = OpenFilm(film, O_EXCL);
        if (fd < 0) {
            ::unlink(lockPath.c_str());
            ::close(lock);
            continue;
        }
        m_lock = lock;
        m_film = fd;
        m_path = film;
        m_lockPath = lockPath;
    }
}

CFilmTempFile::~CFilmTempFile()
{
    if (m_film >= 0) {
        ::close(m_film);
    }
    if (m_lock >= 0) {
        ::unlink(m_path.c_str());
        // The lock file goes while still locked, so that no other modeller takes the slot
        // between the two steps; a modeller that opened it meanwhile sees the inode change.
        ::unlink(m_lockPath.c_str());
        ::close(m_lock);
    }
}

void CFilmTempFile::Release()
{
    m_filmReady = 0;
    if (m_film >= 0) {
        ::close(m_film);
        m_film = -1;
    }
}

void CFilmTempFile::TakeBack()
{
    if (m_film >= 0) {
        ::close(m_film);
        m_film = -1;
    }
    if (m_lock >= 0) {
        m_film = OpenFilm(m_path, 0);
    }
    m_filmReady = 1;
}

int CFilmTempFile::CopyTo(const std::string& target, const char** message, int* errorNumber) const
{
    auto fail = [&](const char* text, int number) {
        if (message != nullptr) {
            *message = text;
        }
        if (errorNumber != nullptr) {
            *errorNumber = number;
        }
        return 0;
    };
    if (message != nullptr) {
        *message = nullptr;
    }
    if (errorNumber != nullptr) {
        *errorNumber = 0;
    }
    if (m_film < 0) {
        return fail("there is no film", 0);
    }
    struct stat film, existing;
    if (::fstat(m_film, &film) == 0 && ::stat(target.c_str(), &existing) == 0 &&
        film.st_dev == existing.st_dev && film.st_ino == existing.st_ino) {
        return fail("the target is the film itself", 0);
    }
    AtomicFile out;
    if (!out.Open(target)) {
        return fail(out.Message(), out.ErrorNumber());
    }
    if (::lseek(m_film, 0, SEEK_SET) != 0) {
        return fail("cannot read the film", errno);
    }
    if (::fstat(m_film, &film) == 0 && film.st_size > 0 &&
        !out.Reserve(static_cast<unsigned long long>(film.st_size))) {
        return fail(out.Message(), out.ErrorNumber());
    }
    char block[kCopyBlock];
    for (;;) {
        const long n = ReadBlock(m_film, block, sizeof block);
        if (n < 0) {
            return fail("cannot read the film", errno);
        }
        if (!out.Write(block, static_cast<std::size_t>(n))) {
            return fail(out.Message(), out.ErrorNumber());
        }
        if (static_cast<std::size_t>(n) < sizeof block) {
            break;
        }
    }
    if (!out.Commit()) {
        return fail(out.Message(), out.ErrorNumber());
    }
    return 1;
}

// ---- CFilmWriter ----

CFilmWriter::CFilmWriter(std::string path, int width, int height)
    : m_path(std::move(path)), m_width(width), m_height(height)
{
}

CFilmWriter::~CFilmWriter()
{
    Finish();
}

void CFilmWriter::Fail(const char* message, int errorNumber)
{
    m_usable = false;
    m_message = message;
    m_errno = errorNumber;
    m_avi.Abort();
}

int CFilmWriter::AddFrame(const RgbImage& bitmap)
{
    if (!m_usable) {
        return 0;
    }
    PackedDib dib;
    if (!BitmapToDib(bitmap, 8, dib)) {
        return 0;
    }
    if ((m_width >= 0 && dib.Width() != m_width) || (m_height >= 0 && dib.Height() != m_height)) {
        return 0;  // dropped; later frames of the right size still count
    }
    m_width = dib.Width();
    m_height = dib.Height();
    if (m_frames == 0 && !m_avi.IsOpen()) {
        if (m_path.empty()) {
            Fail("there is no film file", 0);
            return 0;
        }
        if (!m_avi.Open(m_path, dib)) {
            Fail(m_avi.Message(), m_avi.ErrorNumber());
            return 0;
        }
    }
    if (!m_avi.AddFrame(dib)) {
        if (m_avi.IsOpen()) {
            // Refused, not failed: the film has reached its size limit. It keeps its frames,
            // and every further frame (of the same size) is refused alike.
            return 0;
        }
        Fail(m_avi.Message(), m_avi.ErrorNumber());
        return 0;
    }
    ++m_frames;
    return 1;
}

int CFilmWriter::Finish()
{
    if (!m_usable) {
        return 0;
    }
    m_usable = false;
    if (!m_avi.IsOpen()) {
        return 1;
    }
    if (!m_avi.Finish()) {
        m_message = m_avi.Message();
        m_errno = m_avi.ErrorNumber();
        return 0;
    }
    return 1;
}

// ---- CompileFilm ----

int FrameListSource::FirstFrame(PackedDib& dib)
{
    m_next = 0;
    return NextFrame(dib);
}

int FrameListSource::NextFrame(PackedDib& dib)
{
    while (m_next < m_frames.size()) {
        const PackedDib* frame = m_frames[m_next++];
        if (frame != nullptr && !frame->Empty()) {
            dib = *frame;
            return 1;
        }
    }
    return 0;
}

int CompileFilm(const std::string& path, FilmFrameSource& frames, const char** message,
                int* errorNumber)
{
    auto fail = [&](const char* text, int number) {
        if (message != nullptr) {
            *message = text;
        }
        if (errorNumber != nullptr) {
            *errorNumber = number;
        }
        return 0;
    };
    fail(nullptr, 0);
    PackedDib frame;
    if (!frames.FirstFrame(frame)) {
        return fail("there are no frames", 0);
    }
    if (path.empty()) {
        return fail("there is no film file", 0);
    }
    AviWriter avi;
    if (!avi.Open(path, frame)) {
        return fail(avi.Message(), avi.ErrorNumber());
    }
    do {
        if (!avi.AddFrame(frame)) {
            const char* why = avi.Message();
            const int number = avi.ErrorNumber();
            avi.Abort();
            return fail(why, number);
        }
    } while (frames.NextFrame(frame));
    if (frames.Failed()) {
        avi.Abort();
        return fail("a frame could not be captured", 0);
    }
    if (!avi.Finish()) {
        return fail(avi.Message(), avi.ErrorNumber());
    }
    return 1;
}

}  // namespace quarvel
