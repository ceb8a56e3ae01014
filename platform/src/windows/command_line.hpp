#pragma once
// The one string a Windows process gets for its arguments.

#include <string>
#include <vector>

namespace platform::windows {

// Each argument quoted the way the C runtime's parser splits them back:
// backslashes double only before a quote, and an argument with a space, a
// tab, a quote or nothing at all is put in quotes.
std::wstring command_line(const std::vector<std::wstring>& arguments);

}  // namespace platform::windows
