/*
 * Reserves, trims and flushes the disk blocks of an open file with Linux calls, and gives other
 * platforms stubs with the same signatures so that callers need no conditionals. Only the
 * reservation reports whether it worked; errors of the other calls are dropped.
 */
#include "bridge_engine/clients/file_space.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace vev {

#ifdef Q_OS_LINUX

bool reserve_file_space(int fd, std::uint64_t length)
{
    return fd >= 0 && length > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(length)) == 0;
}

void release_file_space(int fd, std::uint64_t size)
{
    // Punching past the end does nothing on ext4; a truncation to the same size frees those blocks.
    if (fd >= 0)
        (void)::ftruncate(fd, off_t(size));
}

void start_writeback(int fd, std::uint64_t offset, std::uint64_t length)
{
    // sync_file_range takes a length of 0 as "to the end of the file", so an empty range has to be
    // skipped here.
    if (fd >= 0 && length > 0)
        (void)::sync_file_range(fd, off64_t(offset), off64_t(length), SYNC_FILE_RANGE_WRITE);
}

void wait_for_writeback(int fd)
{
    if (fd < 0)
        return;
    // Here 0, 0 does mean the whole file. A signal can cut the wait short with EINTR, so that
    // error alone repeats the call.
    while (::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                           SYNC_FILE_RANGE_WAIT_AFTER) != 0 &&
           errno == EINTR) {
    }
}

#else

bool reserve_file_space(int, std::uint64_t) { return false; }
void release_file_space(int, std::uint64_t) {}
void start_writeback(int, std::uint64_t, std::uint64_t) {}
void wait_for_writeback(int) {}

#endif

}  // namespace vev
