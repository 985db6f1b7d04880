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

#if defined(__SANITIZE_ADDRESS__)
#define TESSARINE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSARINE_ASAN 1
#endif
#endif

#if defined(TESSARINE_ASAN)
// AddressSanitizer poisons the gaps it leaves between constants, and
// Crypto++ copies its input with the checked memcpy: the image goes
// through a buffer filled by unchecked reads.
__attribute__((no_sanitize_address)) void copyUnchecked(const uint8_t* from, uint8_t* to, size_t length) {
    const volatile uint8_t* source = from;
    for (size_t i = 0; i < length; ++i) to[i] = source[i];
}

void feed(void* context, const uint8_t* data, size_t length) {
    uint8_t buffer[4096];
    while (length > 0) {
        const size_t piece = length < sizeof buffer ? length : sizeof buffer;
        copyUnchecked(data, buffer, piece);
        static_cast<CryptoPP::HMAC<CryptoPP::SHA256>*>(context)->Update(buffer, piece);
        data += piece;
        length -= piece;
    }
}
#else
void feed(void* context, const uint8_t* data, size_t length) {
    static_cast<CryptoPP::HMAC<CryptoPP::SHA256>*>(context)->Update(data, length);
}
#endif

// ReadImage and ExpectedValue are named at compile time in the shipped
// path: direct calls, which no pointer in the loaded image can send into
// another module.
template <typename ReadImage, typename ExpectedValue>
uint32_t checkImage(ReadImage readImage, ExpectedValue expectedValue) {
    try {
        CryptoPP::HMAC<CryptoPP::SHA256> mac(kIntegrityKey, kIntegrityKeyLength);
        if (!readImage(feed, &mac)) return CRYPTOIMPL_ERROR_FATAL;
        CryptoPP::byte computed[kIntegrityMacLength];
        CryptoPP::byte expected[kIntegrityMacLength];
        mac.Final(computed);
        expectedValue(expected);
        return CryptoPP::VerifyBufsEqual(computed, expected, kIntegrityMacLength) ? CRYPTOIMPL_SUCCESS
                                                                                  : CRYPTOIMPL_ERROR_FATAL;
    } catch (...) {
        return CRYPTOIMPL_ERROR_FATAL;
    }
}

}  // namespace

const IntegrityCheckInputs kShippedIntegrityCheckInputs{platform::readOwnImage, storedValue};
const IntegrityCheckInputs* g_integrityCheckInputsOverride = nullptr;

uint32_t CryptoIntegrityTest() {
    if (const IntegrityCheckInputs* inputs = g_integrityCheckInputsOverride) {
        return checkImage(inputs->readImage, inputs->expectedValue);
    }
    return checkImage([](platform::ImageSink sink, void* context) { return platform::readOwnImage(sink, context); },
                      [](uint8_t* mac) { storedValue(mac); });
}
