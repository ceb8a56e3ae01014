/*
 * Reads an environment variable as text: a value that is not UTF-8 counts as absent.
 */
#include "platform/env.hpp"

#include "text/utf8.hpp"

namespace platform::env {

std::optional<std::string> get_text(std::string_view name) {
    auto value = get_bytes(name);
    if (value && !text::is_valid_utf8(*value)) return std::nullopt;
    return value;
}

}  // namespace platform::env
