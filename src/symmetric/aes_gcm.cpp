// AES-256-GCM into library-allocated buffers, standard GCM for every IV.
#include "symmetric/aes_gcm.h"

#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/gcm.h>
#include <cryptopp/misc.h>

#include <cstring>

#include "core/export_guard.h"
#include "core/library_state.h"
#include "random/iv_builders.h"
#include "symmetric/aes_in_place.h"
#include "symmetric/gcm_counter.h"
#include "symmetric/secure_byte_buffer.h"
#include "tessarine.h"

namespace {

// Above this, length + tag does not fit the 32-bit output length.
constexpr uint32_t kMaxGcmPlaintext = UINT32_MAX - kGcmTagSize;

bool usesAad(const uint8_t* aad, uint32_t aadLength) { return aad != nullptr && aadLength != 0; }

uint32_t decryptAesGcm(const uint8_t* data, uint32_t length, const uint8_t* key, const uint8_t* aad, uint32_t aadLength,
                       const uint8_t* iv, uint8_t** output, uint32_t* outputLength) {
    const uint32_t cipherLength = length - kGcmTagSize;
    CryptoPP::GCM<CryptoPP::AES>::Decryption gcm;
    gcm.SetKeyWithIV(key, kAesKeySize, iv, kAesIvSize);
    CryptoPP::FixedSizeSecBlock<uint8_t, 16> j0;
    gcmFirstCounterBlock(gcm, CryptoPP::AES::Decryption(key, kAesKeySize), iv, j0);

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
    // Crypto++ would carry past the low counter word where GCM wraps it, and
    // the tag covers that ciphertext, so an IV whose counters would wrap in
    // this message is replaced by a fresh one rather than repaired.
    uint8_t freshIv[kAesIvSize];
    CryptoPP::GCM<CryptoPP::AES>::Encryption gcm;
    const CryptoPP::AES::Decryption aes(key, kAesKeySize);
    CryptoPP::FixedSizeSecBlock<uint8_t, 16> j0;
    for (int draws = 0;; ++draws) {
        if (draws == kGcmMaxIvDraws) return CRYPTOIMPL_ERROR_GENERAL;
        if (uint32_t status = drawIv(freshIv)) return passOnStatus(status);
        gcm.SetKeyWithIV(key, kAesKeySize, freshIv, sizeof freshIv);
        gcmFirstCounterBlock(gcm, aes, freshIv, j0);
        if (gcmFirstWrappedBlock(j0, length) == kGcmNoWrap) break;
    }

    const uint32_t sealedLength = length + kGcmTagSize;
    SecureByteBuffer sealed(sealedLength);
    if (sealed.data() == nullptr) return CRYPTOIMPL_ERROR_ALLOCATION;
    {
        CryptoPP::AuthenticatedEncryptionFilter filter(gcm, new CryptoPP::ArraySink(sealed.data(), sealedLength), false,
                                                       kGcmTagSize, CryptoPP::DEFAULT_CHANNEL,
                                                       CryptoPP::BlockPaddingSchemeDef::DEFAULT_PADDING);
        if (usesAad(aad, aadLength)) {
            filter.ChannelPut(CryptoPP::AAD_CHANNEL, aad, aadLength);
            filter.ChannelMessageEnd(CryptoPP::AAD_CHANNEL);
        }
        filter.ChannelPut(CryptoPP::DEFAULT_CHANNEL, data, length);
        filter.ChannelMessageEnd(CryptoPP::DEFAULT_CHANNEL);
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
