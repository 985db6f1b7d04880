/* Crashes on purpose. Registered with WILL_FAIL, it proves that a crashing
 * test program ends with a failing exit code under the test runner, so a
 * crash in any other test cannot pass unseen. */
#include <stdio.h>

int main(void) {
    volatile int *nowhere = NULL;
    printf("writing through a null pointer\n");
    fflush(stdout);
    *nowhere = 1;
    return 0;
}
