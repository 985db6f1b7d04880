#include "random/entropy_reader.h"

#include <cryptopp/misc.h>

#include <cstring>

#include "core/logger.h"
#include "platform/random_source.h"
#include "tessarine.h"

namespace {

constexpr uint32_t kSampleLength = 32;
constexpr int kMaxReads = 5;

// The first 32 bytes of the last sample that passed the test.
uint8_t g_lastEntropySample[kSampleLength];
bool g_lastEntropySampleValid = false;

}  // namespace

namespace CryptoUtils {

uint32_t readEntropyInternal(uint8_t* buffer, uint32_t length) {
    if (buffer == nullptr) return CRYPTOIMPL_ERROR_NULL_POINTER;
    platform::EntropyContext context = 0;
    if (!platform::acquireEntropySource(&context)) {
        cryptoLogMessage(logsource::kUtils, __LINE__, "CryptAcquireContextW Failed.");
        return CRYPTOIMPL_ERROR_GENERAL;
    }
    if (!platform::readEntropySource(context, buffer, length)) {
        cryptoLogMessage(logsource::kUtils, __LINE__, "CryptGenRandom Failed.");
        platform::releaseEntropySource(context);
        return CRYPTOIMPL_ERROR_GENERAL;
    }
    platform::releaseEntropySource(context);
    return CRYPTOIMPL_SUCCESS;
}

}  // namespace CryptoUtils

bool isFreshEntropySample(const uint8_t* buffer, uint32_t length) {
    if (!g_lastEntropySampleValid || length < kSampleLength) return true;
    return std::memcmp(buffer, g_lastEntropySample, kSampleLength) != 0;
}

uint32_t clearEntropySample() {
    g_lastEntropySampleValid = false;
    CryptoPP::SecureWipeBuffer(g_lastEntropySample, kSampleLength);
    return CRYPTOIMPL_SUCCESS;
}

uint32_t readEntropy(uint8_t* buffer, uint32_t length) {
    CryptoMutexGuard hold(g_entropyLock);
    for (int reads = 1;; ++reads) {
        uint32_t status = CryptoUtils::readEntropyInternal(buffer, length);
        if (status != CRYPTOIMPL_SUCCESS) {
            cryptoLogFormat(kLogError, logsource::kUtils, __LINE__,
                            "CryptoUtils::readEntropyInternal returned error code (%d).", static_cast<int>(status));
            return status;
        }
        if (isFreshEntropySample(buffer, length)) {
            if (length >= kSampleLength) {
                std::memcpy(g_lastEntropySample, buffer, kSampleLength);
                g_lastEntropySampleValid = true;
            } else {
                clearEntropySample();
            }
            return CRYPTOIMPL_SUCCESS;
        }
        if (reads == kMaxReads) {
            cryptoLogMessage(logsource::kUtils, __LINE__, "readEntropy failed to read valid output.");
            return CRYPTOIMPL_ERROR_GENERAL;
        }
    }
}
