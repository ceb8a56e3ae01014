#pragma once

#include <string>
#include <string_view>

namespace rook {

// The getting-started prompt handed to the host as hook context.
std::string primer_text(std::string_view version);

}  // namespace rook
