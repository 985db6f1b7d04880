// The cross-built dependencies and the Windows random sources work under the test runner.
// clang-format off
#include <windows.h>  // first: the other Windows headers need its types
#include <bcrypt.h>
#include <wincrypt.h>
// clang-format on

#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/modes.h>
#include <cryptopp/osrng.h>
#include <cryptopp/sha.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes fromHex(const std::string& hex) {
    std::string decoded;
    CryptoPP::StringSource(hex, true, new CryptoPP::HexDecoder(new CryptoPP::StringSink(decoded)));
    return Bytes(decoded.begin(), decoded.end());
}

bool allZero(const Bytes& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b == 0; });
}

// Two 32-byte draws from a working source are neither zero nor equal.
template <typename Draw>
void expectRandom(Draw draw) {
    Bytes first(32), second(32);
    ASSERT_TRUE(draw(first));
    ASSERT_TRUE(draw(second));
    EXPECT_FALSE(allZero(first));
    EXPECT_FALSE(allZero(second));
    EXPECT_NE(first, second);
}

TEST(WindowsRandom, BCryptGenRandomFillsTheBuffer) {
    expectRandom([](Bytes& out) {
        return BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG) ==
               0;
    });
}

TEST(WindowsRandom, CryptGenRandomFillsTheBuffer) {
    HCRYPTPROV provider = 0;
    ASSERT_TRUE(CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    expectRandom([provider](Bytes& out) {
        return CryptGenRandom(provider, static_cast<DWORD>(out.size()), out.data()) != FALSE;
    });
    EXPECT_TRUE(CryptReleaseContext(provider, 0));
}

TEST(WindowsRandom, CryptoppOsSourceFillsTheBuffer) {
    expectRandom([](Bytes& out) {
        CryptoPP::AutoSeededRandomPool pool;
        pool.GenerateBlock(out.data(), out.size());
        return true;
    });
}

// Published vectors (FIPS-197 C.1, FIPS 180-2 B.1), each computed by Crypto++ and by OpenSSL.
TEST(CrossBuiltLibraries, AgreeOnPublishedVectors) {
    const Bytes key = fromHex("000102030405060708090A0B0C0D0E0F");
    const Bytes block = fromHex("00112233445566778899AABBCCDDEEFF");
    const Bytes aesExpected = fromHex("69C4E0D86A7B0430D8CDB78070B4C55A");
    const Bytes shaExpected = fromHex("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
    const std::string abc = "abc";

    Bytes aesCryptopp(16);
    CryptoPP::ECB_Mode<CryptoPP::AES>::Encryption ecb(key.data(), key.size());
    ecb.ProcessData(aesCryptopp.data(), block.data(), block.size());
    EXPECT_EQ(aesCryptopp, aesExpected);

    Bytes aesOpenssl(32);
    int written = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key.data(), nullptr), 1);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EXPECT_EQ(EVP_EncryptUpdate(ctx, aesOpenssl.data(), &written, block.data(), static_cast<int>(block.size())), 1);
    EVP_CIPHER_CTX_free(ctx);
    aesOpenssl.resize(static_cast<size_t>(written));
    EXPECT_EQ(aesOpenssl, aesExpected);

    Bytes shaCryptopp(CryptoPP::SHA256::DIGESTSIZE);
    CryptoPP::SHA256().CalculateDigest(shaCryptopp.data(), reinterpret_cast<const CryptoPP::byte*>(abc.data()),
                                       abc.size());
    EXPECT_EQ(shaCryptopp, shaExpected);

    Bytes shaOpenssl(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    ASSERT_EQ(EVP_Digest(abc.data(), abc.size(), shaOpenssl.data(), &length, EVP_sha256(), nullptr), 1);
    shaOpenssl.resize(length);
    EXPECT_EQ(shaOpenssl, shaExpected);
}

}  // namespace
