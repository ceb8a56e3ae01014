/*
 * The lead byte settles the sequence length and narrows the range of the second byte, and later
 * bytes are checked one by one. Validation hops through the text by the returned lengths and stops
 * at the first 0.
 */
#include "utf8.h"

size_t utf8_sequence_length(const unsigned char* bytes, size_t available, size_t* maximal) {
    const unsigned char b0 = bytes[0];
    *maximal = 1;
    if (b0 < 0x80) return 1;
    size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 3;
        /* Rejects overlong forms: E0 80 80 would spell U+0000 in three bytes. */
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F; /* no surrogates */
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (size_t k = 1; k < need; ++k) {
        /* Cut-off input: E2 82 with available 2 returns 0 and leaves *maximal at 2. */
        if (k >= available) return 0;
        const unsigned char b = bytes[k];
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return 0;
        *maximal = k + 1;
    }
    return need;
}

bool utf8_is_valid(const char* bytes, size_t len) {
    const unsigned char* p = (const unsigned char*)bytes;
    size_t i = 0, maximal;
    while (i < len) {
        const size_t n = utf8_sequence_length(p + i, len - i, &maximal);
        if (n == 0) return false;
        i += n;
    }
    return true;
}
