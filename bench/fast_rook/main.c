/* rook, small and static: the same hook-check answers as the reference tool
   (primer in a PreToolUse envelope, the sentinel claim, the silence rules and
   their messages) with a start-up cost near the floor of a process, so that
   benchmarks of the test program measure the program rather than the tool. */

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "buffer.h"
#include "json_lite.h"
#include "sentinel.h"
#include "utf8.h"

#ifndef ROOK_BUILTIN_VERSION
/* Used when the build defines no version of its own; answer_hook takes it if
   MAV_OVERRIDE_PKG_VERSION is unset or empty. */
#define ROOK_BUILTIN_VERSION "0.1.0"
#endif

/* For a wrong command line only. Once main has accepted the arguments, problems are reported on
   stderr and the status stays 0. */
enum { USAGE_EXIT = 2 };

/* Gives up silently on an error, as there is nowhere left to report it. */
static void write_stderr(const struct buffer* line) {
    const char* p = line->data;
    size_t left = line->len;
    while (left > 0) {
        const ssize_t n = write(2, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= (size_t)n;
    }
}

/* Copies valid UTF-8 and puts U+FFFD in place of each bad stretch, so the result can be printed
   whatever the input held. */
static void append_lossy(struct buffer* out, const char* text, size_t len) {
    const unsigned char* p = (const unsigned char*)text;
    size_t i = 0, maximal;
    while (i < len) {
        const size_t n = utf8_sequence_length(p + i, len - i, &maximal);
        if (n == 0) {
            buffer_append_str(out, "\xEF\xBF\xBD");
            /* `maximal` is the length of the bad stretch to skip. It has to be at least 1, or the
               loop would stand still. */
            i += maximal;
        } else {
            buffer_append(out, text + i, n);
            i += n;
        }
    }
}

/* One line at most: the host may show hook stderr to the user, and paths from
   the environment can hold any bytes. */
static void complain(const char* problem) {
    struct buffer line = {0};
    buffer_append_str(&line, "rook hook-check: ");
    const size_t start = line.len;
    append_lossy(&line, problem, strlen(problem));
    /* Overwriting single bytes cannot damage a character: in UTF-8, bytes below 0x20 occur only as
       control characters themselves. The scan starts after the fixed prefix and runs before the
       final line feed is added, so that one survives. */
    for (size_t i = start; i < line.len; ++i)
        if ((unsigned char)line.data[i] < 0x20) line.data[i] = ' ';
    buffer_append_char(&line, '\n');
    write_stderr(&line);
    buffer_free(&line);
}

/* Makes an argument visible on one line: quotes, backslashes and control characters are escaped,
   other bytes are copied. The C1 check expects valid UTF-8, which usage_error ensures by calling
   append_lossy first. */
static void append_debug_quoted(struct buffer* out, const char* text, size_t len) {
    buffer_append_char(out, '"');
    for (size_t i = 0; i < len; ++i) {
        const unsigned char c = (unsigned char)text[i];
        switch (c) {
            case '"': buffer_append_str(out, "\\\""); break;
            case '\\': buffer_append_str(out, "\\\\"); break;
            case '\n': buffer_append_str(out, "\\n"); break;
            case '\r': buffer_append_str(out, "\\r"); break;
            case '\t': buffer_append_str(out, "\\t"); break;
            case '\0': buffer_append_str(out, "\\0"); break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char escape[16];
                    snprintf(escape, sizeof escape, "\\u{%x}", c);
                    buffer_append_str(out, escape);
                } else if (c == 0xC2 && i + 1 < len && (unsigned char)text[i + 1] >= 0x80 &&
                           (unsigned char)text[i + 1] <= 0x9F) {
                    /* A C1 control, U+0080 to U+009F. */
                    char escape[16];
                    snprintf(escape, sizeof escape, "\\u{%x}", (unsigned char)text[++i]);
                    buffer_append_str(out, escape);
                } else {
                    buffer_append_char(out, (char)c);
                }
        }
    }
    buffer_append_char(out, '"');
}

static int usage_error(const char* problem, const char* argument) {
    struct buffer line = {0};
    buffer_append_str(&line, "rook: ");
    buffer_append_str(&line, problem);
    if (argument) {
        struct buffer lossy = {0};
        append_lossy(&lossy, argument, strlen(argument));
        /* An empty argument never allocates the buffer, so data is still NULL and "" stands in;
           the message then shows a pair of quotes. */
        append_debug_quoted(&line, lossy.data ? lossy.data : "", lossy.len);
        buffer_free(&lossy);
    }
    buffer_append_str(&line, "\nusage: rook hook-check   (hook payload as JSON on stdin)\n");
    write_stderr(&line);
    buffer_free(&line);
    return USAGE_EXIT;
}

/* Reads to end of file. True with nothing read is possible, and leaves bytes->data NULL. */
static bool read_stdin(struct buffer* bytes) {
    char chunk[8192];
    for (;;) {
        const ssize_t n = read(0, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        buffer_append(bytes, chunk, (size_t)n);
    }
}

/* Unset, empty and "0" mean off, so a host can switch the guard off without
   removing the variable. */
static bool echo_commune_guard_on(void) {
    const char* value = getenv("ROOK_ECHO_COMMUNE");
    return value && *value && strcmp(value, "0") != 0;
}

/* Keeps the version from closing or opening a tag in the primer: "1<2" becomes "1&lt;2". Other
   bytes pass through, so UTF-8 stays intact. */
static void append_markup_escaped(struct buffer* out, const char* raw) {
    for (; *raw; ++raw) {
        switch (*raw) {
            case '&': buffer_append_str(out, "&amp;"); break;
            case '<': buffer_append_str(out, "&lt;"); break;
            case '>': buffer_append_str(out, "&gt;"); break;
            default: buffer_append_char(out, *raw);
        }
    }
}

static void append_primer(struct buffer* out, const char* version) {
    buffer_append_str(out,
                      "<mav-primer>\n"
                      "--- MAV Getting Started ---\n"
                      "The MAV plugin is installed! Do you want a brief primer?\n"
                      "\n"
                      "Before doing anything else, put the question above to the user word for word "
                      "and offer two answers: \"Yes\" or \"Skip\".\n"
                      "\n"
                      "If the answer is \"Yes\", explain these commands in a few short lines:\n"
                      "  /live         go live so that other agents can reach this session\n"
                      "  /clear        clear the messages waiting for this session\n"
                      "  /commune      talk with every live agent in one shared thread\n"
                      "  /list-agents  show which agents are live right now\n"
                      "  /send         send a message to one agent\n"
                      "  /signoff      leave the live network and end the session's presence\n"
                      "\n"
                      "If the answer is \"Skip\", carry on with the user's request. "
                      "This primer is offered only once for this version.\n"
                      "<version>");
    append_markup_escaped(out, version);
    buffer_append_str(out, "</version>\n</mav-primer>");
}

static bool write_stdout(const char* bytes, size_t len) {
    while (len > 0) {
        const ssize_t n = write(1, bytes, len);
        if (n < 0 && errno == EINTR) continue;
        /* With SIGPIPE ignored in main, a closed pipe appears here as an error that emit_primer
           can report. */
        if (n <= 0) return false;
        bytes += n;
        len -= (size_t)n;
    }
    return true;
}

/* The version is escaped twice, first as markup inside the primer and then with the whole primer
   as a JSON string. The second step also turns the primer's line feeds into \n, which keeps the
   envelope on one line. */
static void emit_primer(const char* version) {
    struct buffer primer = {0}, line = {0};
    append_primer(&primer, version);
    buffer_append_str(&line, "{\"hookSpecificOutput\":{\"hookEventName\":\"PreToolUse\",\"additionalContext\":");
    json_append_quoted(&line, primer.data, primer.len);
    buffer_append_str(&line, "}}\n"); /* the host reads one envelope per line */
    if (!write_stdout(line.data, line.len)) complain("cannot write the primer to stdout");
    buffer_free(&primer);
    buffer_free(&line);
}

/* Works through the reasons for silence in order and reaches the claim only if none applies. A set
   guard, an agent_id and an already recorded claim end without a word; the other early exits
   complain on stderr. Among the functions here, only emit_primer leads to output on stdout. */
static void answer_hook(void) {
    struct buffer payload = {0};
    /* The payload is read to its end even if the guard then silences the answer, so a host still
       writing does not meet a closed pipe. */
    if (!read_stdin(&payload)) {
        complain("cannot read the hook payload from stdin");
        return;
    }
    if (echo_commune_guard_on()) return;

    bool is_object;
    struct json_member members[] = {{.name = "session_id"}, {.name = "agent_id"}};
    /* Empty input leaves payload.data NULL, hence the "". It then fails to parse, as an empty text
       is not JSON. */
    const bool parsed = json_read_members(payload.data ? payload.data : "", payload.len, &is_object, members, 2);
    /* Only the kinds matter from here on, and they live in the array itself, so the decoded texts
       can go before the checks. */
    buffer_free(&members[0].text);
    buffer_free(&members[1].text);
    buffer_free(&payload);
    if (!parsed || !is_object || members[0].kind != JSON_STRING) {
        complain("the hook payload is not a JSON object with a string session_id");
        return;
    }
    /* Presence is enough: even "agent_id": null counts. */
    if (members[1].kind != JSON_ABSENT) return; /* the primer is for the user's own session */

    const char* home = getenv("MAV_HOME");
    if (!home || !*home) {
        complain("MAV_HOME is not set; no primer");
        return;
    }
    const char* override_version = getenv("MAV_OVERRIDE_PKG_VERSION");
    const char* version = override_version && *override_version ? override_version : ROOK_BUILTIN_VERSION;
    /* json_append_quoted copies bytes above 0x1F as they are, so a bad version would make the
       envelope invalid. Checking before the claim means a refused version claims nothing. */
    if (!utf8_is_valid(version, strlen(version))) {
        complain("MAV_OVERRIDE_PKG_VERSION is not valid UTF-8; no primer");
        return;
    }

    struct buffer problem = {0};
    /* The claim comes before the output, so the primer is printed only by a run that won it. */
    switch (claim_primer(home, version, &problem)) {
        case CLAIM_WON: emit_primer(version); break;
        case CLAIM_ALREADY_RECORDED: break;
        case CLAIM_FAILED: complain(problem.data ? problem.data : ""); break;
    }
    buffer_free(&problem);
}

int main(int argc, char** argv) {
    if (argc < 2) return usage_error("missing command", NULL);
    /* The command is checked before the argument count, so "rook foo bar" complains about foo, not
       bar. */
    if (strcmp(argv[1], "hook-check") != 0) return usage_error("unknown command ", argv[1]);
    if (argc > 2) return usage_error("hook-check takes no arguments, got ", argv[2]);
    /* A host that stops reading must not turn the hook into a signal death. */
    signal(SIGPIPE, SIG_IGN);
    answer_hook();
    return 0;
}
