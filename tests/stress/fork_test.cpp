// After fork every child draws bytes of its own: the generators keep no
// state that a child could share with its parent or its siblings.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "tessarine.h"

namespace {

constexpr int kChildren = 6;

// Child: draws, encrypts and signs, then writes its 32 bytes and one
// status byte (0 when everything worked) to the pipe.
void runChild(int fd, cryptoImpl_RsaKey* privateKey) {
    uint8_t report[33] = {0};
    uint8_t failed = cryptoImpl_rand(report) != 0;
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
    report[32] = failed;
    ssize_t written = write(fd, report, sizeof report);
    _exit(written == sizeof report ? 0 : 1);
}

TEST(Fork, ChildrenDrawDistinctBytesAndStillWork) {
    cryptoImpl_RsaKey* privateKey = nullptr;
    ASSERT_EQ(cryptoImpl_rsa_generatePrivateKey(&privateKey, 2048), 0u);
    uint8_t parentBytes[32];
    ASSERT_EQ(cryptoImpl_rand(parentBytes), 0u);

    std::set<std::string> seen{std::string(reinterpret_cast<char*>(parentBytes), 32)};
    for (int i = 0; i < kChildren; ++i) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            runChild(fds[1], privateKey);
        }
        close(fds[1]);
        uint8_t report[33];
        ASSERT_EQ(read(fds[0], report, sizeof report), static_cast<ssize_t>(sizeof report));
        close(fds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(report[32], 0) << "child " << i << " could not encrypt or sign";
        EXPECT_TRUE(seen.insert(std::string(reinterpret_cast<char*>(report), 32)).second)
            << "child " << i << " repeated bytes";
    }
    EXPECT_EQ(cryptoImpl_rsa_releasePrivateKey(privateKey), 0u);
}

}  // namespace
