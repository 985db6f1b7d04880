// The fixed sizes of the symmetric and random operations.
#include "core/sizes.h"
#include "tessarine.h"

extern "C" {

TESSARINE_API uint32_t cryptoImpl_keyLen(void) { return kAesKeySize; }
TESSARINE_API uint32_t cryptoImpl_ivLen(void) { return kAesIvSize; }
TESSARINE_API uint32_t cryptoImpl_tagLen(void) { return kGcmTagSize; }
TESSARINE_API uint32_t cryptoImpl_randLen(void) { return kRandSize; }

}  // extern "C"
