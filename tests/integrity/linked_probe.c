/* A host linked against the library (-ltessarine) with lazy binding, as a
 * host linked without -z now is: prints what integrity_probe prints for a
 * dlopen'd copy, "<ready> <status>" then "rand <status> <hex>". Run with
 * LD_LIBRARY_PATH naming the folder of the copy to load. */
#include <stdint.h>
#include <stdio.h>

#include "tessarine.h"

int main(void) {
    printf("%u %u\n", cryptoImpl_isInitialized(), cryptoImpl_srandAuto());
    uint8_t bytes[32] = {0};
    printf("rand %u ", cryptoImpl_rand(bytes));
    for (size_t i = 0; i < sizeof bytes; ++i) printf("%02x", bytes[i]);
    printf("\n");
    return 0;
}
