#include "harness/entry.hpp"

namespace harness {

int test_main_static(int, char**, TestTable) { return 0; }

}  // namespace harness
