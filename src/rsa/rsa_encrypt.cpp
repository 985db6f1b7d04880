// RSAES-OAEP with SHA-1 (MGF1-SHA-1, empty label): encryption and
// decryption with a key handle. Results are held in a SecureByteBuffer, so
// any failure wipes them.
#include <cryptopp/filters.h>
#include <cryptopp/oaep.h>
#include <cryptopp/sha.h>

#include "rsa/crypto_rsa.h"
#include "rsa/modulus_range.h"
#include "symmetric/secure_byte_buffer.h"

namespace {

using OaepSha1 = CryptoPP::RSAES<CryptoPP::OAEP<CryptoPP::SHA1>>;

}  // namespace

uint32_t CryptoRsa::encrypt(cryptoImpl_RsaKey* key, const uint8_t* plaintext, uint32_t plaintextLength,
                            uint8_t** ciphertext, uint32_t* ciphertextLength) {
    if (!checkInitialized("encrypt")) return CRYPTOIMPL_ERROR_NOT_INITIALIZED;
    return mapExceptions("encrypt", false, [&]() -> uint32_t {
        OaepSha1::Encryptor encryptor(rsaKeyMaterial(key));
        if (plaintextLength > encryptor.FixedMaxPlaintextLength()) return CRYPTOIMPL_ERROR_INVALID_INPUT;
        const auto length = static_cast<uint32_t>(encryptor.CiphertextLength(plaintextLength));
        SecureByteBuffer buffer(length);
        if (buffer.data() == nullptr) return CRYPTOIMPL_ERROR_ALLOCATION;
        CryptoPP::StringSource(
            plaintext, plaintextLength, true,
            new CryptoPP::PK_EncryptorFilter(m_rng, encryptor, new CryptoPP::ArraySink(buffer.data(), length)));
        *ciphertextLength = length;
        *ciphertext = buffer.release();
        return CRYPTOIMPL_SUCCESS;
    });
}

uint32_t CryptoRsa::decrypt(cryptoImpl_RsaKey* key, const uint8_t* ciphertext, uint32_t ciphertextLength,
                            uint8_t** plaintext, uint32_t* plaintextLength) {
    if (!checkInitialized("decrypt")) return CRYPTOIMPL_ERROR_NOT_INITIALIZED;
    return mapExceptions("decrypt", false, [&]() -> uint32_t {
        OaepSha1::Decryptor decryptor(rsaKeyMaterial(key));
        // 0 unless the ciphertext is exactly one modulus long.
        const auto maxLength = static_cast<uint32_t>(decryptor.MaxPlaintextLength(ciphertextLength));
        if (ciphertextLength > decryptor.FixedCiphertextLength() || maxLength == 0)
            return CRYPTOIMPL_ERROR_INVALID_INPUT;
        // A value at or above the modulus is no ciphertext; refuse it as a
        // failed decoding rather than let the private-key step report a
        // computational error.
        if (!isBelowModulus(ciphertext, ciphertextLength, decryptor.GetKey().GetModulus()))
            return CRYPTOIMPL_ERROR_GENERAL;
        SecureByteBuffer buffer(maxLength);
        if (buffer.data() == nullptr) return CRYPTOIMPL_ERROR_ALLOCATION;
        const CryptoPP::DecodingResult result = decryptor.Decrypt(m_rng, ciphertext, ciphertextLength, buffer.data());
        if (!result.isValidCoding) return CRYPTOIMPL_ERROR_GENERAL;
        *plaintextLength = static_cast<uint32_t>(result.messageLength);
        *plaintext = buffer.release();
        return CRYPTOIMPL_SUCCESS;
    });
}
