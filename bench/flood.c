/* Writes FLOOD_BYTES_PER_STREAM bytes of text lines to stdout and to stderr
   at the same time, as fast as the pipes take them, so that the reader's
   draining is what limits the pace. Arguments are ignored. */

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char text[1 << 20];

int main(void) {
    const char* setting = getenv("FLOOD_BYTES_PER_STREAM");
    if (!setting) {
        fputs("flood: FLOOD_BYTES_PER_STREAM is not set\n", stderr);
        return 2;
    }
    long long left[2];
    left[0] = left[1] = atoll(setting);
    for (size_t i = 0; i < sizeof text; ++i) text[i] = i % 64 == 63 ? '\n' : (char)('a' + i % 26);
    for (int fd = 1; fd <= 2; ++fd) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);

    while (left[0] > 0 || left[1] > 0) {
        struct pollfd want[2];
        int stream[2], n = 0;
        for (int i = 0; i < 2; ++i)
            if (left[i] > 0) want[n].fd = i + 1, want[n].events = POLLOUT, want[n].revents = 0, stream[n++] = i;
        if (poll(want, (nfds_t)n, -1) < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        for (int k = 0; k < n; ++k) {
            if (!want[k].revents) continue;
            const int i = stream[k];
            const size_t size = left[i] < (long long)sizeof text ? (size_t)left[i] : sizeof text;
            const ssize_t written = write(i + 1, text, size);
            if (written > 0) left[i] -= written;
            else if (written < 0 && errno != EAGAIN && errno != EINTR) return 1;
        }
    }
    return 0;
}
