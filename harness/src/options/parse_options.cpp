// Placeholder: the command-line parser lands here.
#include "harness/parse_options.hpp"
