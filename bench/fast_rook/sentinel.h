#ifndef FAST_ROOK_SENTINEL_H
#define FAST_ROOK_SENTINEL_H

#include <stdbool.h>

#include "buffer.h"

enum claim { CLAIM_WON, CLAIM_ALREADY_RECORDED, CLAIM_FAILED };

/* Records `version` in last-seen-version.json of `home` unless it is already
   the recorded one. Reading and replacing happen under an exclusive lock on
   the home directory, so among racing hook-checks exactly one wins. On
   CLAIM_FAILED, `problem` holds the reason, ready to print. */
enum claim claim_primer(const char* home, const char* version, struct buffer* problem);

#endif
