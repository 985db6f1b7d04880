// RSASSA-PSS with SHA-256 (MGF1-SHA-256, 32-byte salt): signing and
// verification with a key handle.
#include <cryptopp/filters.h>
#include <cryptopp/pssr.h>
#include <cryptopp/sha.h>

#include <cstring>
#include <string>

#include "rsa/crypto_rsa.h"
#include "rsa/modulus_range.h"
#include "symmetric/secure_byte_buffer.h"

namespace {

using PssSha256 = CryptoPP::RSASS<CryptoPP::PSS, CryptoPP::SHA256>;

}  // namespace

uint32_t CryptoRsa::sign(cryptoImpl_RsaKey* key, const uint8_t* message, uint32_t messageLength, uint8_t** signature,
                         uint32_t* signatureLength) {
    if (!checkInitialized("sign")) return CRYPTOIMPL_ERROR_NOT_INITIALIZED;
    return mapExceptions("sign", false, [&]() -> uint32_t {
        PssSha256::Signer signer(rsaKeyMaterial(key));
        std::string result;
        CryptoPP::StringSource(message, messageLength, true,
                               new CryptoPP::SignerFilter(m_rng, signer, new CryptoPP::StringSink(result), false));
        const auto length = static_cast<uint32_t>(result.size());
        *signatureLength = length;
        // malloc unless a test replaced it; the caller frees it with cryptoImpl_free.
        *signature = static_cast<uint8_t*>(SecureByteBuffer::allocate(length));
        if (*signature == nullptr) return CRYPTOIMPL_ERROR_ALLOCATION;
        std::memcpy(*signature, result.data(), length);
        return CRYPTOIMPL_SUCCESS;
    });
}

uint32_t CryptoRsa::verify(cryptoImpl_RsaKey* key, const uint8_t* message, uint32_t messageLength,
                           const uint8_t* signature, uint32_t signatureLength) {
    if (!checkInitialized("verify")) return CRYPTOIMPL_ERROR_NOT_INITIALIZED;
    return mapExceptions("verify", false, [&]() -> uint32_t {
        PssSha256::Verifier verifier(rsaKeyMaterial(key));
        // The filter below splits message and signature by the signature
        // length alone, so a signature of any other length would let bytes
        // move between the two.
        if (signatureLength != verifier.SignatureLength()) return CRYPTOIMPL_ERROR_SIGNATURE;
        // Crypto++ reduces the signature modulo n, so s + n would verify as
        // s: only the representative below the modulus is a signature.
        if (!isBelowModulus(signature, signatureLength, verifier.GetKey().GetModulus()))
            return CRYPTOIMPL_ERROR_SIGNATURE;
        std::string joined;
        joined.reserve(size_t(messageLength) + signatureLength + 1);
        joined.append(reinterpret_cast<const char*>(message), messageLength);
        joined.append(reinterpret_cast<const char*>(signature), signatureLength);
        bool valid = false;
        CryptoPP::StringSource(joined, true,
                               new CryptoPP::SignatureVerificationFilter(
                                   verifier, new CryptoPP::ArraySink(reinterpret_cast<CryptoPP::byte*>(&valid), 1),
                                   CryptoPP::SignatureVerificationFilter::PUT_RESULT));
        return valid ? CRYPTOIMPL_SUCCESS : CRYPTOIMPL_ERROR_SIGNATURE;
    });
}
