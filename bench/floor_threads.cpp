// The floor under the harness's per-case cost: create and join one thread
// with a 2 MiB stack per case, one at a time, and nothing else.

#include <pthread.h>

#include <cstdio>
#include <cstdlib>

namespace {
void* nothing(void*) { return nullptr; }
}  // namespace

int main(int argc, char** argv) {
    const long count = argc > 1 ? std::atol(argv[1]) : 10'000;
    pthread_attr_t attr;
    ::pthread_attr_init(&attr);
    ::pthread_attr_setstacksize(&attr, 2 * 1024 * 1024);
    for (long i = 0; i < count; ++i) {
        pthread_t thread;
        if (::pthread_create(&thread, &attr, nothing, nullptr) != 0) {
            std::fputs("floor_threads: pthread_create failed\n", stderr);
            return 1;
        }
        ::pthread_join(thread, nullptr);
    }
    return 0;
}
