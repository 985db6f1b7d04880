// A host that links Debian's shared Crypto++ and uses it, then loads the
// library, which carries its own Crypto++: both copies work side by side in
// one process, and the host's copy still works after the library leaves.
#include <cryptopp/osrng.h>
#include <cryptopp/pssr.h>
#include <cryptopp/rsa.h>
#include <cryptopp/sha.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using Byte = CryptoPP::byte;
using Pss = CryptoPP::RSASS<CryptoPP::PSS, CryptoPP::SHA256>;
using IsInitialized = uint32_t (*)();
using Sha256 = uint32_t (*)(const uint8_t*, uint32_t, uint8_t*);
using LoadPublicKey = uint32_t (*)(const uint8_t*, uint32_t, uint32_t, void**);
using Verify = uint32_t (*)(void*, const uint8_t*, uint32_t, const uint8_t*, uint32_t);
using Release = uint32_t (*)(void*);

constexpr uint32_t kBadSignature = 50008;
const std::string kMessage = "abc";
// SHA-256("abc"), the standard's own example.
const Byte kAbcDigest[32] = {0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40,
                             0xde, 0x5d, 0xae, 0x22, 0x23, 0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17,
                             0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};

std::string hostSha256() {
    Byte digest[32];
    CryptoPP::SHA256().CalculateDigest(digest, reinterpret_cast<const Byte*>(kMessage.data()), kMessage.size());
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

template <typename F>
F find(void* library, const char* name) {
    return reinterpret_cast<F>(dlsym(library, name));
}

TEST(TwoCryptoppCopies, HostAndLibraryEachUseTheirOwn) {
    const std::string expected(reinterpret_cast<const char*>(kAbcDigest), sizeof kAbcDigest);
    ASSERT_EQ(hostSha256(), expected);
    Dl_info host;
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&hostSha256), &host), 0);
    Dl_info hostCryptopp;
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&CryptoPP::SHA256::InitState), &hostCryptopp), 0);
    EXPECT_NE(std::string(hostCryptopp.dli_fname).find("libcrypto++.so"), std::string::npos) << hostCryptopp.dli_fname;

    // The host signs with its own Crypto++.
    CryptoPP::AutoSeededRandomPool random;
    CryptoPP::InvertibleRSAFunction key;
    key.Initialize(random, 2048);
    const Pss::Signer signer(key);
    std::string signature(signer.MaxSignatureLength(), '\0');
    signature.resize(signer.SignMessage(random, reinterpret_cast<const Byte*>(kMessage.data()), kMessage.size(),
                                        reinterpret_cast<Byte*>(&signature[0])));
    std::string publicKey;
    CryptoPP::StringSink sink(publicKey);
    CryptoPP::RSAFunction(key).DEREncode(sink);

    void* library = dlopen(TESSARINE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    ASSERT_EQ(find<IsInitialized>(library, "cryptoImpl_isInitialized")(), 1u);
    uint8_t digest[32];
    ASSERT_EQ(find<Sha256>(library, "cryptoImpl_sha256")(reinterpret_cast<const uint8_t*>(kMessage.data()),
                                                         kMessage.size(), digest),
              0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(digest), sizeof digest), expected);

    // The library verifies the host's signature with its own copy.
    void* handle = nullptr;
    ASSERT_EQ(find<LoadPublicKey>(library, "cryptoImpl_rsa_loadPublicKeyBer")(
                  reinterpret_cast<const uint8_t*>(publicKey.data()), publicKey.size(), 0, &handle),
              0u);
    const auto verify = find<Verify>(library, "cryptoImpl_rsa_verify");
    const auto* message = reinterpret_cast<const uint8_t*>(kMessage.data());
    EXPECT_EQ(
        verify(handle, message, kMessage.size(), reinterpret_cast<const uint8_t*>(signature.data()), signature.size()),
        0u);
    std::string forged = signature;
    forged[forged.size() / 2] ^= 0x01;
    EXPECT_EQ(verify(handle, message, kMessage.size(), reinterpret_cast<const uint8_t*>(forged.data()), forged.size()),
              kBadSignature);
    EXPECT_EQ(find<Release>(library, "cryptoImpl_rsa_releasePublicKey")(handle), 0u);
    EXPECT_EQ(dlclose(library), 0);

    // The host's own copy after the library has come and gone.
    EXPECT_EQ(hostSha256(), expected);
    const Pss::Verifier verifier(key);
    EXPECT_TRUE(verifier.VerifyMessage(message, kMessage.size(), reinterpret_cast<const Byte*>(signature.data()),
                                       signature.size()));
    EXPECT_FALSE(
        verifier.VerifyMessage(message, kMessage.size(), reinterpret_cast<const Byte*>(forged.data()), forged.size()));
}

}  // namespace
