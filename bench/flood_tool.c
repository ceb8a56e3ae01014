/* A tool under test that floods both streams: it reads its payload, writes
 * FLOOD_MIB MiB of 0x01 bytes to stderr and then as many to stdout, and
 * exits 0. Control bytes are the worst case for the program: a JSON report
 * escapes each to six bytes. */
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void flood(int fd, long mib) {
    static char chunk[1 << 20];
    memset(chunk, 0x01, sizeof chunk);
    for (long i = 0; i < mib; ++i) {
        size_t done = 0;
        while (done < sizeof chunk) {
            ssize_t n = write(fd, chunk + done, sizeof chunk - done);
            if (n <= 0) _exit(1); /* stopped reading: the program stopped us */
            done += (size_t)n;
        }
    }
}

int main(void) {
    char sink[4096];
    while (read(0, sink, sizeof sink) > 0) {
    }
    const char* setting = getenv("FLOOD_MIB");
    const long mib = setting ? atol(setting) : 1024;
    flood(2, mib);
    flood(1, mib);
    return 0;
}
