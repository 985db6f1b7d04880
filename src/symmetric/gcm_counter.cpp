#include "symmetric/gcm_counter.h"

#include <cryptopp/misc.h>
#include <cryptopp/modes.h>

#include <cstring>

#include "core/sizes.h"

void gcmFirstCounterBlock(CryptoPP::AuthenticatedSymmetricCipher& gcm, const CryptoPP::AES::Decryption& aes,
                          const uint8_t* iv, uint8_t j0[16]) {
    CryptoPP::FixedSizeSecBlock<uint8_t, 16> emptyTag;
    gcm.TruncatedFinal(emptyTag, emptyTag.size());
    aes.ProcessBlock(emptyTag, j0);
    gcm.Resynchronize(iv, kAesIvSize);
}

void gcmCounterFromFirstBlock(const CryptoPP::AES::Decryption& aes, const uint8_t* plaintext, const uint8_t* ciphertext,
                              uint8_t j0[16]) {
    CryptoPP::FixedSizeSecBlock<uint8_t, 16> keystream;
    CryptoPP::xorbuf(keystream, plaintext, ciphertext, keystream.size());
    aes.ProcessBlock(keystream, j0);
    // j0 holds J0 + 1 as a big-endian 128-bit number: step back by one.
    for (int i = 15; i >= 0 && j0[i]-- == 0; --i) {
    }
}

uint64_t gcmFirstWrappedBlock(const uint8_t j0[16], uint32_t length) {
    const uint64_t blocks = (uint64_t{length} + 15) / 16;
    // Block i (from 0) uses low32(J0) + i + 1; the first to reach 2^32 wraps.
    const uint64_t first = 0xFFFFFFFFull - CryptoPP::GetWord<uint32_t>(false, CryptoPP::BIG_ENDIAN_ORDER, j0 + 12);
    return first < blocks ? first : kGcmNoWrap;
}

void gcmRedoWrappedBlocks(const uint8_t* key, const uint8_t j0[16], uint64_t firstBlock, const uint8_t* ciphertext,
                          uint32_t length, uint8_t* plaintext) {
    uint8_t counter[16];
    std::memcpy(counter, j0, 12);
    std::memset(counter + 12, 0, 4);
    // Fewer than 2^28 blocks follow, so Crypto++'s wider carry never fires.
    CryptoPP::CTR_Mode<CryptoPP::AES>::Decryption ctr;
    ctr.SetKeyWithIV(key, kAesKeySize, counter, sizeof counter);
    const size_t offset = static_cast<size_t>(firstBlock) * 16;
    ctr.ProcessData(plaintext + offset, ciphertext + offset, length - offset);
    CryptoPP::SecureWipeArray(counter, sizeof counter);
}
