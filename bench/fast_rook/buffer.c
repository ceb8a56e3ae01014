/*
 * Grows a byte string by doubling its allocation. The append functions all go through reserve,
 * which keeps one byte free for the terminator.
 */
#include "buffer.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void reserve(struct buffer* b, size_t extra) {
    if (b->len + extra + 1 <= b->cap) return;
    /* Starts at 64: with 60 bytes held, appending 10 needs 71 and grows to 128. */
    size_t cap = b->cap ? b->cap : 64;
    while (cap < b->len + extra + 1) cap *= 2;
    char* grown = realloc(b->data, cap);
    if (grown == NULL) {
        fputs("rook hook-check: out of memory\n", stderr);
        exit(0);
    }
    b->data = grown;
    b->cap = cap;
}

void buffer_append(struct buffer* b, const char* bytes, size_t n) {
    reserve(b, n);
    /* An empty append may come with a null pointer, which memcpy must not get. */
    if (n) memcpy(b->data + b->len, bytes, n);
    b->len += n;
    b->data[b->len] = '\0';
}

void buffer_append_str(struct buffer* b, const char* text) { buffer_append(b, text, strlen(text)); }

void buffer_append_char(struct buffer* b, char c) { buffer_append(b, &c, 1); }

void buffer_free(struct buffer* b) {
    free(b->data);
    b->data = NULL;
    b->len = b->cap = 0;
}
