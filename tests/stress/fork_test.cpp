// After fork every child draws bytes of its own: the generators keep no
// state that a child could share with its parent or its siblings.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/fork_report.h"
#include "tessarine.h"

namespace {

constexpr int kChildren = 6;

// What a child found: the 32 bytes it drew, and whether encrypting or
// signing failed.
struct ChildReport {
    uint8_t bytes[32];
    uint8_t failed;
};

// Child: draws, encrypts and signs.
void runChild(ChildReport* report, cryptoImpl_RsaKey* privateKey) {
    uint8_t failed = cryptoImpl_rand(report->bytes) != 0;
    const uint8_t key[32] = {9}, message[5] = {'h', 'e', 'l', 'l', 'o'};
    uint8_t iv[16];
    uint8_t* out = nullptr;
    uint32_t outLength = 0;
    failed |= cryptoImpl_encryptAesGcm(message, 5, key, nullptr, 0, iv, &out, &outLength) != 0;
    if (out) cryptoImpl_free(out);
    uint8_t* signature = nullptr;
    uint32_t signatureLength = 0;
    failed |= cryptoImpl_rsa_sign(privateKey, message, 5, &signature, &signatureLength) != 0;
    if (signature) {
        failed |= cryptoImpl_rsa_verify(privateKey, message, 5, signature, signatureLength) != 0;
        cryptoImpl_free(signature);
    }
    report->failed = failed;
}

TEST(Fork, ChildrenDrawDistinctBytesAndStillWork) {
    cryptoImpl_RsaKey* privateKey = nullptr;
    ASSERT_EQ(cryptoImpl_rsa_generatePrivateKey(&privateKey, 2048), 0u);
    uint8_t parentBytes[32];
    ASSERT_EQ(cryptoImpl_rand(parentBytes), 0u);

    std::set<std::string> seen{std::string(reinterpret_cast<char*>(parentBytes), 32)};
    for (int i = 0; i < kChildren; ++i) {
        ChildReport report{};
        forkAndReport([&](ChildReport* mine) { runChild(mine, privateKey); }, &report);
        EXPECT_EQ(report.failed, 0) << "child " << i << " could not encrypt or sign";
        EXPECT_TRUE(seen.insert(std::string(reinterpret_cast<char*>(report.bytes), 32)).second)
            << "child " << i << " repeated bytes";
    }
    EXPECT_EQ(cryptoImpl_rsa_releasePrivateKey(privateKey), 0u);
}

}  // namespace
