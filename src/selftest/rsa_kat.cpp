#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/pssr.h>
#include <cryptopp/rsa.h>
#include <cryptopp/sha.h>

#include <cstring>
#include <exception>
#include <vector>

#include "selftest/kat_support.h"
#include "selftest/kat_vectors.h"
#include "selftest/non_random_pool.h"

// Signs the message with RSASSA-PSS-SHA-256 under the test key, drawing the
// salt from a fresh NonRandomPool so the signature is a known answer, then
// verifies it over verifyVectors' message. The key is not validated: this
// runs at every load.
uint32_t runRsaPssKat(const RsaPssKat& vectors, const RsaPssKat& verifyVectors) {
    using Pss = CryptoPP::RSASS<CryptoPP::PSS, CryptoPP::SHA256>;
    try {
        CryptoPP::InvertibleRSAFunction privateKey;
        CryptoPP::StringSource keySource(vectors.privateKeyHex, true, new CryptoPP::HexDecoder);
        privateKey.BERDecode(keySource);

        Pss::Signer signer(privateKey);
        Pss::Verifier verifier(signer);
        NonRandomPool rng;

        const auto* message = reinterpret_cast<const CryptoPP::byte*>(vectors.message);
        std::vector<CryptoPP::byte> buffer(signer.MaxSignatureLength());
        CryptoPP::StringSource(
            message, vectors.messageLength, true,
            new CryptoPP::SignerFilter(rng, signer, new CryptoPP::ArraySink(buffer.data(), buffer.size())));

        std::string signatureHex;
        CryptoPP::StringSource(buffer.data(), buffer.size(), true,
                               new CryptoPP::HexEncoder(new CryptoPP::StringSink(signatureHex), true, 0, ""));
        if (signatureHex.size() != std::strlen(vectors.signatureHex) ||
            std::memcmp(signatureHex.data(), vectors.signatureHex, signatureHex.size()) != 0) {
            return CRYPTOIMPL_ERROR_FATAL;
        }

        // The verifier reads the signature first, then the message.
        const auto* verifyMessage = reinterpret_cast<const CryptoPP::byte*>(verifyVectors.message);
        buffer.insert(buffer.end(), verifyMessage, verifyMessage + verifyVectors.messageLength);
        CryptoPP::byte verified = 0;
        CryptoPP::StringSource(
            buffer.data(), buffer.size(), true,
            new CryptoPP::SignatureVerificationFilter(verifier, new CryptoPP::ArraySink(&verified, 1),
                                                      CryptoPP::SignatureVerificationFilter::DEFAULT_FLAGS));
        return verified ? CRYPTOIMPL_SUCCESS : CRYPTOIMPL_ERROR_FATAL;
    } catch (const std::exception&) {  // Crypto++'s exceptions, a malformed key among them, and bad_alloc
        return CRYPTOIMPL_ERROR_FATAL;
    }
}

uint32_t runRsaPssKat(const RsaPssKat& vectors) { return runRsaPssKat(vectors, vectors); }

uint32_t CryptoRsaFipsTest() { return runRsaPssKat(kRsaPssKat); }
