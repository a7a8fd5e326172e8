// Preloaded into a program under test: before the first pread of standard
// input, the regular file there is written over from its start with the
// bytes of REWRITE_ON_PREAD, as another process could change it between the
// program's reading it and its looking back at it.
// The fortified headers make pread an inline wrapper, which a definition of
// it here would clash with.
#undef _FORTIFY_SOURCE

#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool rewritten = false;

// Said on standard error, where the test compares every byte: a rewrite
// that did not happen must not pass for a file left as it was.
void rewrite_input()
{
    const char *text = std::getenv("REWRITE_ON_PREAD");
    const int fd = open("/proc/self/fd/0", O_WRONLY | O_CLOEXEC);
    const size_t n = text != nullptr ? std::strlen(text) : 0;
    const bool done =
        fd >= 0 && text != nullptr && pwrite(fd, text, n, 0) == static_cast<ssize_t>(n);
    if (fd >= 0)
        close(fd);
    if (!done) {
        constexpr char failed[] = "rewrite_on_pread: standard input was not rewritten\n";
        syscall(SYS_write, STDERR_FILENO, failed, sizeof failed - 1);
    }
}

ssize_t pread_rewritten(int fd, void *buf, size_t n, off64_t offset)
{
    if (fd == STDIN_FILENO && !rewritten) {
        rewritten = true;
        rewrite_input();
    }
    return syscall(SYS_pread64, fd, buf, n, offset);
}

} // namespace

extern "C" ssize_t pread(int fd, void *buf, size_t n, off_t offset)
{
    return pread_rewritten(fd, buf, n, offset);
}

extern "C" ssize_t pread64(int fd, void *buf, size_t n, off64_t offset)
{
    return pread_rewritten(fd, buf, n, offset);
}
