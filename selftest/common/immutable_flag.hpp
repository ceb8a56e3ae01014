#pragma once
// The file attribute that keeps anyone, root included, from deleting or
// changing a file: a leftover that no removal can take away.

#include <string>

namespace selftest {

// Sets or clears the flag; false where the system refuses (only root may set
// it, and only some file systems keep it).
bool set_immutable(const std::string& path, bool on);

}  // namespace selftest
