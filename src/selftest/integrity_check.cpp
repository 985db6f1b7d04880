#include "selftest/integrity_check.h"

#include <cryptopp/hmac.h>
#include <cryptopp/misc.h>
#include <cryptopp/sha.h>

#include "tessarine.h"

// A tag of 16 bytes the build step searches for, then the MAC it writes.
// Read through volatile, so the compiler never folds the placeholder into
// the comparison; used, so it is never dropped.
__attribute__((used)) volatile uint8_t g_integrityValueSlot[kIntegrityTagLength + kIntegrityMacLength] = {
    'T', 'e', 's', 's', 'a', 'r', 'i', 'n', 'e', 'I', 'm', 'g', 'M', 'A', 'C', 0x01};

namespace {

// Not a secret: it makes the value specific to this check.
constexpr CryptoPP::byte kIntegrityKey[] = "Tessarine module integrity key 1";
constexpr size_t kIntegrityKeyLength = sizeof kIntegrityKey - 1;

void storedValue(uint8_t* mac) {
    for (size_t i = 0; i < kIntegrityMacLength; ++i) mac[i] = g_integrityValueSlot[kIntegrityTagLength + i];
}

void feed(void* context, const uint8_t* data, size_t length) {
    static_cast<CryptoPP::HMAC<CryptoPP::SHA256>*>(context)->Update(data, length);
}

}  // namespace

IntegrityCheckInputs shippedIntegrityCheckInputs() { return {platform::readOwnImage, storedValue}; }

IntegrityCheckInputs& integrityCheckInputs() {
    static IntegrityCheckInputs inputs = shippedIntegrityCheckInputs();
    return inputs;
}

uint32_t CryptoIntegrityTest() {
    try {
        const IntegrityCheckInputs inputs = integrityCheckInputs();
        CryptoPP::HMAC<CryptoPP::SHA256> mac(kIntegrityKey, kIntegrityKeyLength);
        if (!inputs.readImage(feed, &mac)) return CRYPTOIMPL_ERROR_FATAL;
        CryptoPP::byte computed[kIntegrityMacLength];
        CryptoPP::byte expected[kIntegrityMacLength];
        mac.Final(computed);
        inputs.expectedValue(expected);
        return CryptoPP::VerifyBufsEqual(computed, expected, kIntegrityMacLength) ? CRYPTOIMPL_SUCCESS
                                                                                  : CRYPTOIMPL_ERROR_FATAL;
    } catch (...) {
        return CRYPTOIMPL_ERROR_FATAL;
    }
}
