#ifndef FAST_ROOK_JSON_LITE_H
#define FAST_ROOK_JSON_LITE_H

#include <stdbool.h>
#include <stddef.h>

#include "buffer.h"

enum json_kind { JSON_ABSENT, JSON_STRING, JSON_OTHER };

/* One member of an object that the caller asks about. */
struct json_member {
    const char* name;
    enum json_kind kind;  /* out */
    struct buffer text;   /* out: the decoded string, when kind is JSON_STRING */
};

/* Reads bytes[0..len) as one complete JSON text: a leading byte-order mark is
   skipped, JSON whitespace may surround the value, strings must be valid
   UTF-8. Returns false when it is not one (or nests deeper than 4096 levels).
   Otherwise *is_object says whether the value is an object, and each wanted
   member receives the kind and decoded text of its last occurrence among the
   object's own members. */
bool json_read_members(const char* bytes, size_t len, bool* is_object, struct json_member* wanted, size_t count);

/* Appends text as a JSON string literal; only '"', '\' and control
   characters are escaped, everything else is copied as it is. */
void json_append_quoted(struct buffer* out, const char* text, size_t len);

#endif
