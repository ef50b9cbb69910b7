// Writing a file so that readers see either the old file or the complete new one: the bytes go to
// a temporary file beside the target, and only a fully written, flushed and closed temporary file
// is renamed onto the target. Any failure removes the temporary file and leaves the target alone.
//
// What is at the target is respected: a symbolic link is followed, so the file it names is
// replaced and the link stays; a character device, a FIFO or a socket is written to directly
// (replacing /dev/null or a printer device with a regular file would break the system). A folder
// is refused at Open.
//
// Temporary names are short and of fixed length, so a target name of any length the file system
// accepts can be written: ".~qv", 8 hex digits of a hash of the target's name, 8 of the writing
// process's id, 4 random ones, ".tmp" (28 bytes). After a crash or a SIGKILL such a file may stay
// behind; the next Open of the same target removes those of its name whose process is gone.
// A program that wants them removed on SIGINT, SIGTERM and SIGHUP too calls
// RemoveTemporaryFilesOnSignals once.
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

    // Creates the temporary file for target (same folder, a fresh name), or opens a device, FIFO
    // or socket target directly (a FIFO blocks until a reader opens it). Returns 0 with the
    // message and error number set when it cannot be created or the target is a folder.
    int Open(const std::string& target);
    // Checks, without writing anything, what Open would refuse: a folder, a folder that cannot
    // take a new file, a device, FIFO or socket that may not be written. Leaves nothing behind
    // and never opens a FIFO (which would show its reader an empty file). Same results as Open.
    int Probe(const std::string& target);
    // A hint that the file will hold about bytes in all: blocks for them are set aside in the
    // temporary file (its size stays what was written), so that the writes need not allocate
    // them and a rename over an existing file need not first force them to disk (ext4 does so
    // for blocks not yet allocated). A bound above the real size is fine: Commit gives back what
    // is set aside past the end, and the file holds exactly the bytes written. Does nothing for a
    // device, FIFO or socket target. A reservation the file system refuses (no support, no room
    // for a generous bound) is dropped and does not count as a failure: the writes then report
    // any real one. Returns 0, as Write, only when the file is not open or has failed already.
    int Reserve(unsigned long long bytes);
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
    int Begin(const std::string& target);
    void Forget();

    std::FILE* m_file = nullptr;
    std::string m_target;
    std::string m_temp;  // empty when writing a device directly
    int m_slot = -1;     // the temporary file's entry in the signal table, -1 without one
    const char* m_message = nullptr;
    int m_errno = 0;
    bool m_failed = false;
    bool m_direct = false;    // the target is a device, FIFO or socket, written in place
    bool m_reserved = false;  // blocks may be set aside past the end of the temporary file
};

// Whether writes to a and b land on one file: the same device and inode when the files exist
// (through symbolic links, as Open follows them), else the same name in the same folder (by the
// folder's identity). Two names of one file are refused by callers that write both.
bool SameTargetFile(const std::string& a, const std::string& b);

// Installs handlers for SIGINT, SIGTERM and SIGHUP (those not ignored) that remove the temporary
// files of every AtomicFile of the process still open and then end the process by the same
// signal, with its default action, so the parent sees the conventional status. The handler only
// unlinks paths from a fixed table and re-raises: safe inside a signal handler.
void RemoveTemporaryFilesOnSignals();

}  // namespace quarvel
