// Preloaded into a program under test: each write to standard output
// returns 0, as a device that takes nothing and gives no reason would.
#include <sys/syscall.h>
#include <unistd.h>

extern "C" ssize_t write(int fd, const void *buf, size_t n)
{
    if (fd == STDOUT_FILENO && n > 0)
        return 0;
    return syscall(SYS_write, fd, buf, n);
}
