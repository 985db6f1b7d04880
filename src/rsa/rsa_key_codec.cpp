// RSA key import and export: PKCS#8 private keys and X.509 public keys,
// read as BER and written as DER, raw or as hex or Base64 text.
#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/queue.h>

#include "rsa/crypto_rsa.h"
#include "rsa/pkcs8_private_key.h"
#include "symmetric/secure_byte_buffer.h"

namespace {

enum KeyEncoding : uint32_t { kEncodingRaw = 0, kEncodingHex = 1, kEncodingBase64 = 2 };

constexpr int kBase64LineLength = 72;

// How a save writes the key behind a handle. The private save writes the
// object in its own form (PKCS#8 for a private key, X.509 for a public
// one); the public save writes only the public part, so a private key
// never leaves through it.
template <class KeyClass>
void derEncodeKey(const CryptoPP::RSAFunction& key, CryptoPP::BufferedTransformation& output);

template <>
void derEncodeKey<CryptoPP::InvertibleRSAFunction>(const CryptoPP::RSAFunction& key,
                                                   CryptoPP::BufferedTransformation& output) {
    key.DEREncode(output);
}

template <>
void derEncodeKey<CryptoPP::RSAFunction>(const CryptoPP::RSAFunction& key, CryptoPP::BufferedTransformation& output) {
    CryptoPP::RSAFunction(key).DEREncode(output);
}

// The class a load makes: private keys get the strict reading of the
// PKCS#8 attributes field.
template <class KeyClass>
struct LoadedKey {
    using Type = KeyClass;
};
template <>
struct LoadedKey<CryptoPP::InvertibleRSAFunction> {
    using Type = Pkcs8RsaPrivateKey;
};

}  // namespace

std::unique_ptr<CryptoPP::BufferedTransformation> CryptoRsa::decodeKeyInput(const uint8_t* data, uint32_t length,
                                                                            uint32_t encoding) {
    std::unique_ptr<CryptoPP::BufferedTransformation> input;
    switch (encoding) {
        case kEncodingRaw:
            return std::make_unique<CryptoPP::StringSource>(data, length, true);
        case kEncodingHex:
            input = std::make_unique<CryptoPP::HexDecoder>();
            break;
        case kEncodingBase64:
            input = std::make_unique<CryptoPP::Base64Decoder>();
            break;
        default:
            return nullptr;
    }
    // The decoders skip every character outside their alphabet.
    input->Put(data, length);
    input->MessageEnd();
    return input;
}

std::unique_ptr<CryptoPP::BufferedTransformation> CryptoRsa::encodeKeyOutput(uint32_t encoding) {
    switch (encoding) {
        case kEncodingRaw:
            return std::make_unique<CryptoPP::ByteQueue>();
        case kEncodingHex:
            return std::make_unique<CryptoPP::HexEncoder>(nullptr, true, 0, ":", "");
        case kEncodingBase64:
            return std::make_unique<CryptoPP::Base64Encoder>(nullptr, true, kBase64LineLength);
        default:
            return nullptr;
    }
}

template <class KeyClass>
uint32_t CryptoRsa::loadKeyBer(const uint8_t* data, uint32_t length, uint32_t encoding, cryptoImpl_RsaKey** out) {
    return mapExceptions("loadKeyBer", false, [&]() -> uint32_t {
        std::unique_ptr<CryptoPP::BufferedTransformation> input = decodeKeyInput(data, length, encoding);
        if (!input) return CRYPTOIMPL_ERROR_GENERAL;
        auto key = std::make_unique<typename LoadedKey<KeyClass>::Type>();
        key->BERDecode(*input);
        if (!key->Validate(m_rng, kValidationLevel)) return CRYPTOIMPL_ERROR_KEY_VALIDATION;
        *out = rsaKeyHandle(key.release());
        return CRYPTOIMPL_SUCCESS;
    });
}

template <class KeyClass>
uint32_t CryptoRsa::saveKeyDer(uint8_t** output, uint32_t* outputLength, uint32_t encoding, cryptoImpl_RsaKey* key) {
    return mapExceptions("saveKeyDer", false, [&]() -> uint32_t {
        std::unique_ptr<CryptoPP::BufferedTransformation> encoded = encodeKeyOutput(encoding);
        if (!encoded) return CRYPTOIMPL_ERROR_GENERAL;
        derEncodeKey<KeyClass>(*rsaKeyObject(key), *encoded);
        encoded->MessageEnd();
        const auto length = static_cast<uint32_t>(encoded->MaxRetrievable());
        *outputLength = length;
        // malloc unless a test replaced it; the caller frees it with cryptoImpl_free.
        *output = static_cast<uint8_t*>(SecureByteBuffer::allocate(length));
        if (*output == nullptr) return CRYPTOIMPL_ERROR_ALLOCATION;
        encoded->Get(*output, length);
        return CRYPTOIMPL_SUCCESS;
    });
}

uint32_t CryptoRsa::loadPrivateKeyBer(const uint8_t* data, uint32_t length, uint32_t encoding,
                                      cryptoImpl_RsaKey** out) {
    if (!checkInitialized("loadPrivateKeyBer")) return CRYPTOIMPL_ERROR_NOT_INITIALIZED;
    return loadKeyBer<CryptoPP::InvertibleRSAFunction>(data, length, encoding, out);
}

uint32_t CryptoRsa::loadPublicKeyBer(const uint8_t* data, uint32_t length, uint32_t encoding, cryptoImpl_RsaKey** out) {
    if (!checkInitialized("loadPublicKeyBer")) return CRYPTOIMPL_ERROR_NOT_INITIALIZED;
    return loadKeyBer<CryptoPP::RSAFunction>(data, length, encoding, out);
}

uint32_t CryptoRsa::savePrivateKeyDer(uint8_t** output, uint32_t* outputLength, uint32_t encoding,
                                      cryptoImpl_RsaKey* key) {
    if (!checkInitialized("savePrivateKeyDer")) return CRYPTOIMPL_ERROR_NOT_INITIALIZED;
    return saveKeyDer<CryptoPP::InvertibleRSAFunction>(output, outputLength, encoding, key);
}

uint32_t CryptoRsa::savePublicKeyDer(uint8_t** output, uint32_t* outputLength, uint32_t encoding,
                                     cryptoImpl_RsaKey* key) {
    if (!checkInitialized("savePublicKeyDer")) return CRYPTOIMPL_ERROR_NOT_INITIALIZED;
    return saveKeyDer<CryptoPP::RSAFunction>(output, outputLength, encoding, key);
}
