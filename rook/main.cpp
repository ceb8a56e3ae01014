// rook: the plugin's companion executable. Only the hook entry point lives here.

#include <cstdio>
#include <string>
#include <string_view>

#include "hook_check.hpp"
#include "platform/binary_stdio.hpp"
#include "text/utf8.hpp"

namespace {

constexpr int usage_exit = 2;

int usage_error(std::string_view problem) {
    const std::string text =
        "rook: " + std::string(problem) + "\nusage: rook hook-check   (hook payload as JSON on stdin)\n";
    // A usage error on a closed stderr has nowhere else to go; the status
    // still tells it.
    (void)std::fwrite(text.data(), 1, text.size(), stderr);
    return usage_exit;
}

// Arguments may hold any bytes; quote them so a stray control character
// cannot mangle the user's terminal.
std::string quoted(std::string_view argument) { return text::debug_quote(text::decode_lossy(argument)); }

}  // namespace

int main(int argc, char** argv) {
    // The payload and the envelope are bytes, byte for byte on every system.
    platform::use_binary_stdio();
    if (argc < 2) return usage_error("missing command");
    const std::string_view command = argv[1];
    if (command != "hook-check") return usage_error("unknown command " + quoted(command));
    if (argc > 2) return usage_error("hook-check takes no arguments, got " + quoted(argv[2]));
    return rook::hook_check_command();
}
