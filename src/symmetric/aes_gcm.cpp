// AES-256-GCM into library-allocated buffers, standard GCM for every IV.
#include "symmetric/aes_gcm.h"

#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/gcm.h>
#include <cryptopp/misc.h>

#include <cstring>

#include "core/export_guard.h"
#include "core/library_state.h"
#include "core/sizes.h"
#include "random/iv_builders.h"
#include "symmetric/gcm_counter.h"
#include "symmetric/secure_byte_buffer.h"
#include "tessarine.h"

namespace {

// Above this, length + tag does not fit the 32-bit output length.
constexpr uint32_t kMaxGcmPlaintext = UINT32_MAX - kGcmTagSize;

// Up to this length encryption reads J0 back from the sealed message and
// reseals if the counters wrapped; longer messages, whose IVs wrap more
// often and cost more to reseal, ask GCM for J0 before sealing.
constexpr uint32_t kGcmReadBackLimit = 64 * 1024;

bool usesAad(const uint8_t* aad, uint32_t aadLength) { return aad != nullptr && aadLength != 0; }

// Seals data into sealed (length + 16 bytes) under gcm's key and IV.
void seal(CryptoPP::AuthenticatedSymmetricCipher& gcm, const uint8_t* data, uint32_t length, const uint8_t* aad,
          uint32_t aadLength, uint8_t* sealed) {
    CryptoPP::AuthenticatedEncryptionFilter filter(gcm, new CryptoPP::ArraySink(sealed, length + kGcmTagSize), false,
                                                   kGcmTagSize, CryptoPP::DEFAULT_CHANNEL,
                                                   CryptoPP::BlockPaddingSchemeDef::DEFAULT_PADDING);
    if (usesAad(aad, aadLength)) {
        filter.ChannelPut(CryptoPP::AAD_CHANNEL, aad, aadLength);
        filter.ChannelMessageEnd(CryptoPP::AAD_CHANNEL);
    }
    filter.ChannelPut(CryptoPP::DEFAULT_CHANNEL, data, length);
    filter.ChannelMessageEnd(CryptoPP::DEFAULT_CHANNEL);
}

uint32_t decryptAesGcm(const uint8_t* data, uint32_t length, const uint8_t* key, const uint8_t* aad, uint32_t aadLength,
                       const uint8_t* iv, uint8_t** output, uint32_t* outputLength) {
    const uint32_t cipherLength = length - kGcmTagSize;
    CryptoPP::GCM<CryptoPP::AES>::Decryption gcm;
    gcm.SetKeyWithIV(key, kAesKeySize, iv, kAesIvSize);
    const CryptoPP::AES::Decryption aes(key, kAesKeySize);
    CryptoPP::FixedSizeSecBlock<uint8_t, 16> j0;
    // A message without a full block cannot give J0 back: ask GCM for it.
    const bool shortMessage = cipherLength < kGcmBlockSize;
    if (shortMessage) gcmFirstCounterBlock(gcm, aes, iv, j0);

    // No attachment: the plaintext waits in the filter's queue until the tag
    // has verified at the last message end.
    CryptoPP::AuthenticatedDecryptionFilter filter(gcm, nullptr,
                                                   CryptoPP::AuthenticatedDecryptionFilter::MAC_AT_BEGIN |
                                                       CryptoPP::AuthenticatedDecryptionFilter::THROW_EXCEPTION,
                                                   kGcmTagSize, CryptoPP::BlockPaddingSchemeDef::DEFAULT_PADDING);
    filter.ChannelPut(CryptoPP::DEFAULT_CHANNEL, data + cipherLength, kGcmTagSize);
    if (usesAad(aad, aadLength)) filter.ChannelPut(CryptoPP::AAD_CHANNEL, aad, aadLength);
    filter.ChannelPut(CryptoPP::DEFAULT_CHANNEL, data, cipherLength);
    filter.ChannelMessageEnd(CryptoPP::AAD_CHANNEL);
    filter.ChannelMessageEnd(CryptoPP::DEFAULT_CHANNEL);
    if (!filter.GetLastResult()) return CRYPTOIMPL_ERROR_GENERAL;

    filter.SetRetrievalChannel(CryptoPP::DEFAULT_CHANNEL);
    const CryptoPP::lword available = filter.MaxRetrievable();
    if (available != cipherLength) return CRYPTOIMPL_ERROR_GENERAL;
    SecureByteBuffer plaintext(cipherLength);
    if (plaintext.data() == nullptr) return CRYPTOIMPL_ERROR_ALLOCATION;
    filter.Get(plaintext.data(), cipherLength);
    if (!shortMessage) gcmCounterFromFirstBlock(aes, plaintext.data(), data, j0);
    const uint64_t wrapped = gcmFirstWrappedBlock(j0, cipherLength);
    if (wrapped != kGcmNoWrap) gcmRedoWrappedBlocks(key, j0, wrapped, data, cipherLength, plaintext.data());

    *outputLength = cipherLength;
    *output = plaintext.release();
    return CRYPTOIMPL_SUCCESS;
}

}  // namespace

uint32_t encryptAesGcmWith(GcmIvSource drawIv, const uint8_t* data, uint32_t length, const uint8_t* key,
                           const uint8_t* aad, uint32_t aadLength, uint8_t* iv, uint8_t** output,
                           uint32_t* outputLength) {
    uint8_t freshIv[kAesIvSize];
    if (uint32_t status = drawIv(freshIv)) return passOnStatus(status);
    const uint32_t sealedLength = length + kGcmTagSize;
    SecureByteBuffer sealed(sealedLength);
    if (sealed.data() == nullptr) return CRYPTOIMPL_ERROR_ALLOCATION;

    // Crypto++ would carry past the low counter word where GCM wraps it, and
    // the tag covers that ciphertext, so an IV whose counters wrap in this
    // message is replaced by a fresh one rather than repaired. J0 is read
    // back from the sealed first block, or asked of GCM beforehand when the
    // message has no full block or is long.
    CryptoPP::GCM<CryptoPP::AES>::Encryption gcm;
    const CryptoPP::AES::Decryption aes(key, kAesKeySize);
    CryptoPP::FixedSizeSecBlock<uint8_t, 16> j0;
    const bool j0BeforeSealing = length < kGcmBlockSize || length > kGcmReadBackLimit;
    for (int draws = 1;; ++draws) {
        gcm.SetKeyWithIV(key, kAesKeySize, freshIv, sizeof freshIv);
        if (j0BeforeSealing) gcmFirstCounterBlock(gcm, aes, freshIv, j0);
        const bool wrapsBeforeSealing = j0BeforeSealing && gcmFirstWrappedBlock(j0, length) != kGcmNoWrap;
        if (!wrapsBeforeSealing) {
            seal(gcm, data, length, aad, aadLength, sealed.data());
            if (!j0BeforeSealing) gcmCounterFromFirstBlock(aes, data, sealed.data(), j0);
            if (gcmFirstWrappedBlock(j0, length) == kGcmNoWrap) break;
        }
        if (draws == kGcmMaxIvDraws) return CRYPTOIMPL_ERROR_GENERAL;
        if (uint32_t status = drawIv(freshIv)) return passOnStatus(status);
    }

    std::memcpy(iv, freshIv, sizeof freshIv);
    *outputLength = sealedLength;
    *output = sealed.release();
    return CRYPTOIMPL_SUCCESS;
}

extern "C" {

TESSARINE_API uint32_t cryptoImpl_encryptAesGcm(const uint8_t* data, uint32_t length, const uint8_t* key,
                                                const uint8_t* aad, uint32_t aadLength, uint8_t* iv, uint8_t** output,
                                                uint32_t* outputLength) {
    if (uint32_t state = checkLibraryState()) return state;
    if (data == nullptr || key == nullptr || iv == nullptr || output == nullptr || outputLength == nullptr)
        return CRYPTOIMPL_ERROR_NULL_POINTER;
    if (length == 0 || length > kMaxGcmPlaintext) return CRYPTOIMPL_ERROR_INVALID_INPUT;
    return guardExport(logsource::kNoFips, __LINE__, "Unknown error occurred during encrypt AES/GCM operation.", [&] {
        return encryptAesGcmWith(makeAesGcmIv, data, length, key, aad, aadLength, iv, output, outputLength);
    });
}

TESSARINE_API uint32_t cryptoImpl_decryptAesGcm(const uint8_t* data, uint32_t length, const uint8_t* key,
                                                const uint8_t* aad, uint32_t aadLength, const uint8_t* iv,
                                                uint8_t** output, uint32_t* outputLength) {
    if (uint32_t state = checkLibraryState()) return state;
    if (data == nullptr || key == nullptr || iv == nullptr || output == nullptr || outputLength == nullptr)
        return CRYPTOIMPL_ERROR_NULL_POINTER;
    if (length <= kGcmTagSize) return CRYPTOIMPL_ERROR_INVALID_INPUT;
    return guardExport(logsource::kNoFips, __LINE__, "Unknown error occurred during decrypt AES/GCM operation.",
                       [&] { return decryptAesGcm(data, length, key, aad, aadLength, iv, output, outputLength); });
}

}  // extern "C"
