#include "sentinel.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "json_lite.h"

/* A real record is a few dozen bytes; anything this big is not ours. */
enum { MAX_SENTINEL_BYTES = 64 * 1024 };

static const char SENTINEL_NAME[] = "last-seen-version.json";
/* Only ever written under the home lock, so one fixed name is enough. */
static const char TEMP_NAME[] = ".last-seen-version.json.tmp";

static void describe(struct buffer* problem, const char* what, const char* home, int error) {
    buffer_append_str(problem, what);
    buffer_append_str(problem, " (");
    buffer_append_str(problem, home);
    buffer_append_str(problem, ")");
    if (error) {
        buffer_append_str(problem, ": ");
        buffer_append_str(problem, strerror(error));
    }
}

enum read_result { READ_ABSENT, READ_OK, READ_FAILED };

static enum read_result read_sentinel(int dir, const char* home, struct buffer* content, struct buffer* problem) {
    /* Non-blocking, so a FIFO planted under the sentinel's name cannot hang the hook. */
    const int fd = openat(dir, SENTINEL_NAME, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return READ_ABSENT;
        describe(problem, "cannot open the sentinel", home, errno);
        return READ_FAILED;
    }
    struct stat info;
    enum read_result result = READ_FAILED;
    if (fstat(fd, &info) != 0) {
        describe(problem, "cannot inspect the sentinel", home, errno);
    } else if (!S_ISREG(info.st_mode)) {
        describe(problem, "the sentinel is not a regular file", home, 0);
    } else {
        char chunk[4096];
        for (;;) {
            const ssize_t n = read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                describe(problem, "cannot read the sentinel", home, errno);
                break;
            }
            if (n == 0) {
                result = READ_OK;
                break;
            }
            buffer_append(content, chunk, (size_t)n);
            if (content->len > MAX_SENTINEL_BYTES) {
                describe(problem, "the sentinel is too large to be a version record", home, 0);
                break;
            }
        }
    }
    close(fd);
    return result;
}

static bool write_all(int fd, const char* bytes, size_t len) {
    while (len > 0) {
        const ssize_t n = write(fd, bytes, len);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        bytes += n;
        len -= (size_t)n;
    }
    return true;
}

/* Readers see the old record or the new one, never a mix. Unlike the
   reference tool this one does not flush to disk: on this machine a flush
   takes 1 to 30 ms and would bury the costs the benchmarks are after. */
static bool replace_sentinel(int dir, const char* home, const char* version, struct buffer* problem) {
    struct buffer record = {0};
    buffer_append_str(&record, "{\"version\":");
    json_append_quoted(&record, version, strlen(version));
    buffer_append_char(&record, '}');

    bool ok = false;
    /* O_NOFOLLOW: a symlink planted under the temporary name must not redirect the write. */
    const int fd = openat(dir, TEMP_NAME, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        describe(problem, "cannot create a file in the home directory", home, errno);
    } else if (!write_all(fd, record.data, record.len)) {
        describe(problem, "cannot write the sentinel", home, errno);
        close(fd);
    } else if (close(fd) != 0) {
        describe(problem, "cannot write the sentinel", home, errno);
    } else if (renameat(dir, TEMP_NAME, dir, SENTINEL_NAME) != 0) {
        describe(problem, "cannot put the sentinel in place", home, errno);
    } else {
        ok = true;
    }
    if (!ok && fd >= 0) unlinkat(dir, TEMP_NAME, 0);
    buffer_free(&record);
    return ok;
}

enum claim claim_primer(const char* home, const char* version, struct buffer* problem) {
    const int dir = open(home, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        describe(problem, "cannot open the home directory", home, errno);
        return CLAIM_FAILED;
    }
    while (flock(dir, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        describe(problem, "cannot lock the home directory", home, errno);
        close(dir);
        return CLAIM_FAILED;
    }

    enum claim result = CLAIM_FAILED;
    struct buffer content = {0};
    const enum read_result read = read_sentinel(dir, home, &content, problem);
    if (read == READ_OK) {
        bool is_object;
        struct json_member recorded = {.name = "version"};
        const bool parsed = json_read_members(content.data ? content.data : "", content.len, &is_object, &recorded, 1);
        if (!parsed || !is_object || recorded.kind != JSON_STRING) {
            /* Maybe a newer tool's record: better to skip the primer than to overwrite it. */
            buffer_append_str(problem, "the sentinel in ");
            buffer_append_str(problem, home);
            buffer_append_str(problem, " is not a version record; leaving it alone");
        } else if (recorded.text.len == strlen(version) && memcmp(recorded.text.data, version, recorded.text.len) == 0) {
            result = CLAIM_ALREADY_RECORDED;
        } else if (replace_sentinel(dir, home, version, problem)) {
            result = CLAIM_WON;
        }
        buffer_free(&recorded.text);
    } else if (read == READ_ABSENT && replace_sentinel(dir, home, version, problem)) {
        result = CLAIM_WON;
    }
    buffer_free(&content);
    close(dir); /* also releases the lock */
    return result;
}
