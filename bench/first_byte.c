/* The reference for bench_startup: a plain C program that writes one byte
   to the caller's socket (descriptor 3) and waits for the caller to hang
   up, as the door does from its first screen on. */
#include <unistd.h>

int main(void) {
    char b = 'x';
    if (write(3, &b, 1) != 1) return 1;
    while (read(3, &b, 1) > 0) {}
    return 0;
}
