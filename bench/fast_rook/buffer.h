#ifndef FAST_ROOK_BUFFER_H
#define FAST_ROOK_BUFFER_H

#include <stddef.h>

/* A growing byte string, always NUL-terminated for printing. Running out of
   memory ends the tool the way every other problem does: a complaint on
   stderr and status 0, because a failing hook would get in the host's way. */
struct buffer {
    char* data;
    size_t len;
    size_t cap;
};

void buffer_append(struct buffer* b, const char* bytes, size_t n);
void buffer_append_str(struct buffer* b, const char* text);
void buffer_append_char(struct buffer* b, char c);
void buffer_free(struct buffer* b);

#endif
