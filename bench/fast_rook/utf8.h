#ifndef FAST_ROOK_UTF8_H
#define FAST_ROOK_UTF8_H

#include <stdbool.h>
#include <stddef.h>

/* Length of the well-formed UTF-8 sequence at bytes[0], or 0 when it is
   ill-formed; *maximal then holds the length of its longest valid prefix
   (at least 1), which lossy decoding replaces by one U+FFFD. */
size_t utf8_sequence_length(const unsigned char* bytes, size_t available, size_t* maximal);

bool utf8_is_valid(const char* bytes, size_t len);

#endif
