// The fixed sizes of the symmetric and random operations.
#include "tessarine.h"

extern "C" {

TESSARINE_API uint32_t cryptoImpl_keyLen(void) { return 32; }
TESSARINE_API uint32_t cryptoImpl_ivLen(void) { return 16; }
TESSARINE_API uint32_t cryptoImpl_tagLen(void) { return 16; }
TESSARINE_API uint32_t cryptoImpl_randLen(void) { return 32; }

}  // extern "C"
