// Writing a file so that readers see either the old file or the complete new one: the bytes go to
// a temporary file beside the target, and only a fully written, flushed and closed temporary file
// is renamed onto the target. Any failure removes the temporary file and leaves the target alone.
//
// What is at the target is respected: a symbolic link is followed, so the file it names is
// replaced and the link stays; a character device or a socket is written to directly (replacing
// /dev/null or a printer device with a regular file would break the system). A folder is refused
// at Open. Temporary names are short and of fixed length (".~qv", 16 hex digits, ".tmp"), so a
// target name of any length the file system accepts can be written.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace quarvel {

class AtomicFile
{
public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    // Removes the temporary file unless Commit succeeded.
    ~AtomicFile();

    // Creates the temporary file for target (same folder, a fresh name), or opens a device
    // target directly. Returns 0 with the message and error number set when it cannot be
    // created or the target is a folder.
    int Open(const std::string& target);
    // Appends size bytes. Returns 0 (and remembers the failure) when the write fails; later
    // writes and Commit then fail too.
    int Write(const void* data, std::size_t size);
    // Overwrites size bytes at offset (from the start of the file) and goes back to the end, for
    // headers whose sizes are known only at the end. offset + size must not pass the end.
    // Fails, as Write, on a target that cannot seek.
    int WriteAt(unsigned long long offset, const void* data, std::size_t size);
    // Formatted append (printf rules); same result as Write.
    int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Flushes, closes and renames the temporary file onto the target. Returns 0 on any failure,
    // with the temporary file removed.
    int Commit();
    // Drops the temporary file.
    void Abort();

    // What failed last: a fixed text ("cannot create the file", "cannot write the file", "cannot
    // move the file into place", "the target is a folder") and the system's error number (0 when
    // none was given).
    const char* Message() const { return m_message; }
    int ErrorNumber() const { return m_errno; }

private:
    void Fail(const char* message, int errorNumber);

    std::FILE* m_file = nullptr;
    std::string m_target;
    std::string m_temp;  // empty when writing a device directly
    const char* m_message = nullptr;
    int m_errno = 0;
    bool m_failed = false;
    bool m_direct = false;  // the target is a device, written in place
};

}  // namespace quarvel
