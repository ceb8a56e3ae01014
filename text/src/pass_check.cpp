#include "text/pass_check.hpp"

namespace text {
namespace {

// A plain pointer: a thread_local that needs no destructor.
thread_local void (*current_check)() = nullptr;

}  // namespace

void between_steps() {
    if (current_check != nullptr) current_check();
}

PassCheck::PassCheck(void (*check)()) : previous_(current_check) { current_check = check; }

PassCheck::~PassCheck() { current_check = previous_; }

}  // namespace text
