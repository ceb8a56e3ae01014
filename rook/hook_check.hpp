#pragma once

namespace rook {

// Answers one PreToolUse hook: shows the first-run primer once per version
// and home. Always returns 0, because a failing hook would get in the host's way.
int hook_check_command();

}  // namespace rook
