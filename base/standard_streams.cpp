#include "base/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

bool hold_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is the one that was closed.
        const int held = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (held == fd) continue;
        if (held >= 0) close(held);
        return false;
    }
    return true;
}
