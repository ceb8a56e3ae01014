#pragma once
// UTF-16 at the Windows API, UTF-8 everywhere else. Windows names and values
// may hold unpaired surrogates; they travel as WTF-8 (the surrogate encoded
// like any other code point), so a value read and written back stays the
// same, unit for unit.

#include <optional>
#include <string>
#include <string_view>

namespace platform::windows {

// WTF-8 to UTF-16. Absent for bytes that are neither UTF-8 nor WTF-8: an
// invalid sequence, or a surrogate pair written as two code points (which
// would not come back as the same bytes).
std::optional<std::wstring> to_wide(std::string_view bytes);

// UTF-16 to WTF-8; every sequence of units converts.
std::string from_wide(std::wstring_view units);

}  // namespace platform::windows
