/*
 * Checks a complete JSON text by recursive descent and picks out chosen members of its top-level
 * object; it also writes JSON string literals. All parse functions share one cursor that moves
 * forward only, and a false return abandons the whole parse, so none of them restores the
 * position. Output pointers double as switches: NULL means check the syntax but keep nothing,
 * which is how nested values are passed over. json_read_members sets the cursor up and rejects
 * anything left after the value.
 */
#include "json_lite.h"

#include <string.h>

#include "utf8.h"

/* Bounds the recursion between parse_value, parse_array and parse_object, and so the stack that
   nested input can use. */
enum { MAX_DEPTH = 4096 };

struct parser {
    const unsigned char* p;
    const unsigned char* end;
    int depth;
};

static void skip_whitespace(struct parser* ps) {
    while (ps->p < ps->end && (*ps->p == ' ' || *ps->p == '\t' || *ps->p == '\n' || *ps->p == '\r')) ++ps->p;
}

static bool take(struct parser* ps, char c) {
    if (ps->p < ps->end && *ps->p == (unsigned char)c) {
        ++ps->p;
        return true;
    }
    return false;
}

static int hex_digit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/* Moves the cursor only when all four digits are good. */
static bool read_hex4(struct parser* ps, unsigned* value) {
    if (ps->end - ps->p < 4) return false;
    *value = 0;
    for (int i = 0; i < 4; ++i) {
        const int d = hex_digit(ps->p[i]);
        if (d < 0) return false;
        *value = *value * 16 + (unsigned)d;
    }
    ps->p += 4;
    return true;
}

/* Encodes as UTF-8: U+00E9 becomes C3 A9, U+1F600 becomes F0 9F 98 80. Surrogates must be combined
   or refused before this call, as parse_string does. */
static void append_code_point(struct buffer* out, unsigned cp) {
    char bytes[4];
    size_t n;
    if (cp < 0x80) {
        bytes[0] = (char)cp, n = 1;
    } else if (cp < 0x800) {
        bytes[0] = (char)(0xC0 | cp >> 6), bytes[1] = (char)(0x80 | (cp & 0x3F)), n = 2;
    } else if (cp < 0x10000) {
        bytes[0] = (char)(0xE0 | cp >> 12), bytes[1] = (char)(0x80 | (cp >> 6 & 0x3F));
        bytes[2] = (char)(0x80 | (cp & 0x3F)), n = 3;
    } else {
        bytes[0] = (char)(0xF0 | cp >> 18), bytes[1] = (char)(0x80 | (cp >> 12 & 0x3F));
        bytes[2] = (char)(0x80 | (cp >> 6 & 0x3F)), bytes[3] = (char)(0x80 | (cp & 0x3F)), n = 4;
    }
    buffer_append(out, bytes, n);
}

/* After the opening quote; `out` may be NULL when only validity matters. */
static bool parse_string(struct parser* ps, struct buffer* out) {
    for (;;) {
        if (ps->p >= ps->end) return false;
        const unsigned char c = *ps->p;
        if (c == '"') {
            ++ps->p;
            return true;
        }
        /* JSON forbids raw control characters inside strings; they have to be written as escapes. */
        if (c < 0x20) return false;
        if (c == '\\') {
            if (++ps->p >= ps->end) return false;
            const unsigned char e = *ps->p++;
            char plain;
            switch (e) {
                case '"': plain = '"'; break;
                case '\\': plain = '\\'; break;
                case '/': plain = '/'; break;
                case 'b': plain = '\b'; break;
                case 'f': plain = '\f'; break;
                case 'n': plain = '\n'; break;
                case 'r': plain = '\r'; break;
                case 't': plain = '\t'; break;
                case 'u': {
                    unsigned cp;
                    if (!read_hex4(ps, &cp)) return false;
                    /* A low surrogate with no high one before it stands for no character. */
                    if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        unsigned low;
                        if (!take(ps, '\\') || !take(ps, 'u') || !read_hex4(ps, &low)) return false;
                        if (low < 0xDC00 || low > 0xDFFF) return false;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    if (out) append_code_point(out, cp);
                    continue;
                }
                default: return false;
            }
            if (out) buffer_append_char(out, plain);
            continue;
        }
        size_t maximal;
        const size_t n = utf8_sequence_length(ps->p, (size_t)(ps->end - ps->p), &maximal);
        /* Zero means the bytes here do not start a valid UTF-8 sequence, and the whole text is
           refused. */
        if (n == 0) return false;
        if (out) buffer_append(out, (const char*)ps->p, n);
        ps->p += n;
    }
}

static bool digits(struct parser* ps) {
    const unsigned char* start = ps->p;
    while (ps->p < ps->end && *ps->p >= '0' && *ps->p <= '9') ++ps->p;
    return ps->p > start;
}

static bool parse_number(struct parser* ps) {
    take(ps, '-');
    /* After a leading zero no further digit is taken. In "01" the 1 stays unread, and the caller
       fails on it because it expects a comma, a closing bracket or the end. */
    if (take(ps, '0')) {
        /* no leading zeros */
    } else if (ps->p < ps->end && *ps->p >= '1' && *ps->p <= '9') {
        digits(ps);
    } else {
        return false;
    }
    if (take(ps, '.') && !digits(ps)) return false;
    if (take(ps, 'e') || take(ps, 'E')) {
        /* At most one sign: '-' is tried only when there was no '+'. */
        if (!take(ps, '+')) take(ps, '-');
        if (!digits(ps)) return false;
    }
    return true;
}

/* Does not look past the word: "truex" matches here and fails in the caller at the x. */
static bool parse_literal(struct parser* ps, const char* word) {
    const size_t n = strlen(word);
    if ((size_t)(ps->end - ps->p) < n || memcmp(ps->p, word, n) != 0) return false;
    ps->p += n;
    return true;
}

static bool parse_value(struct parser* ps, struct buffer* string_out, enum json_kind* kind);

static bool parse_array(struct parser* ps) {
    skip_whitespace(ps);
    /* Only an empty array may close here. After a comma the loop demands another value, so "[1,]"
       is refused. */
    if (take(ps, ']')) return true;
    for (;;) {
        enum json_kind ignored;
        if (!parse_value(ps, NULL, &ignored)) return false;
        skip_whitespace(ps);
        if (take(ps, ']')) return true;
        if (!take(ps, ',')) return false;
    }
}

static struct json_member* find_member(struct json_member* wanted, size_t count, const struct buffer* key) {
    for (size_t i = 0; i < count; ++i)
        if (strlen(wanted[i].name) == key->len && memcmp(wanted[i].name, key->data, key->len) == 0) return &wanted[i];
    return NULL;
}

/* Starts after the opening brace. With `wanted` NULL it only checks syntax; nested objects are
   read that way, so a session_id inside another member's value is never taken for a top-level one. */
static bool parse_object(struct parser* ps, struct json_member* wanted, size_t count) {
    struct buffer key = {0}, value = {0};
    bool ok = false;
    skip_whitespace(ps);
    if (take(ps, '}')) {
        ok = true;
        goto done;
    }
    for (;;) {
        skip_whitespace(ps);
        key.len = 0;
        if (!take(ps, '"') || !parse_string(ps, wanted ? &key : NULL)) goto done;
        skip_whitespace(ps);
        if (!take(ps, ':')) goto done;
        struct json_member* member = wanted ? find_member(wanted, count, &key) : NULL;
        enum json_kind kind;
        value.len = 0;
        if (!parse_value(ps, member ? &value : NULL, &kind)) goto done;
        if (member) {
            /* A repeated key overwrites the earlier result: {"a":"x","a":5} leaves JSON_OTHER and
               a length of 0. The old bytes may remain in text.data, so readers must go by kind and
               len. */
            member->kind = kind;
            member->text.len = 0;
            if (kind == JSON_STRING) buffer_append(&member->text, value.data, value.len);
        }
        skip_whitespace(ps);
        if (take(ps, '}')) break;
        if (!take(ps, ',')) goto done;
    }
    ok = true;
/* Success and failure both leave through here, so the two scratch buffers are always freed. */
done:
    buffer_free(&key);
    buffer_free(&value);
    return ok;
}

static bool parse_value(struct parser* ps, struct buffer* string_out, enum json_kind* kind) {
    skip_whitespace(ps);
    if (ps->p >= ps->end) return false;
    *kind = JSON_OTHER;
    switch (*ps->p) {
        case '"':
            ++ps->p;
            *kind = JSON_STRING;
            if (string_out) {
                string_out->len = 0;
                buffer_append(string_out, "", 0); /* a present empty string still has data */
            }
            return parse_string(ps, string_out);
        case '{':
        case '[': {
            /* The top-level object counts as level 1, so level 4096 is accepted and 4097 is not. */
            if (++ps->depth > MAX_DEPTH) return false;
            const bool object = *ps->p++ == '{';
            const bool ok = object ? parse_object(ps, NULL, 0) : parse_array(ps);
            --ps->depth;
            return ok;
        }
        case 't': return parse_literal(ps, "true");
        case 'f': return parse_literal(ps, "false");
        case 'n': return parse_literal(ps, "null");
        /* Any other first character has to begin a number, so stray text is refused there. */
        default: return parse_number(ps);
    }
}

/* The caller must set each wanted text to an empty or valid buffer beforehand, and free it
   afterwards even when the result is false, since members read before the error may have filled
   it. */
bool json_read_members(const char* bytes, size_t len, bool* is_object, struct json_member* wanted, size_t count) {
    struct parser ps = {(const unsigned char*)bytes, (const unsigned char*)bytes + len, 0};
    for (size_t i = 0; i < count; ++i) wanted[i].kind = JSON_ABSENT;
    if (len >= 3 && memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) ps.p += 3;
    skip_whitespace(&ps);
    *is_object = ps.p < ps.end && *ps.p == '{';
    bool ok;
    if (*is_object) {
        ++ps.p;
        /* parse_object is called directly here, without parse_value, so its level is counted by
           hand. */
        ps.depth = 1;
        ok = parse_object(&ps, wanted, count);
    } else {
        enum json_kind ignored;
        ok = parse_value(&ps, NULL, &ignored);
    }
    skip_whitespace(&ps);
    /* Trailing content such as "{} x" makes the text invalid. */
    return ok && ps.p == ps.end;
}

void json_append_quoted(struct buffer* out, const char* text, size_t len) {
    static const char hex[] = "0123456789abcdef";
    buffer_append_char(out, '"');
    for (size_t i = 0; i < len; ++i) {
        const unsigned char c = (unsigned char)text[i];
        switch (c) {
            case '"': buffer_append_str(out, "\\\""); break;
            case '\\': buffer_append_str(out, "\\\\"); break;
            case '\b': buffer_append_str(out, "\\b"); break;
            case '\f': buffer_append_str(out, "\\f"); break;
            case '\n': buffer_append_str(out, "\\n"); break;
            case '\r': buffer_append_str(out, "\\r"); break;
            case '\t': buffer_append_str(out, "\\t"); break;
            default:
                if (c < 0x20) {
                    const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                    buffer_append(out, escape, sizeof escape);
                } else {
                    buffer_append_char(out, (char)c);
                }
        }
    }
    buffer_append_char(out, '"');
}
