/* The floor for the tool's start-up: a static program that reads its stdin
   to the end and exits, the least any hook must do. */

#include <unistd.h>

int main(void) {
    char buffer[4096];
    while (read(0, buffer, sizeof buffer) > 0) {
    }
    return 0;
}
