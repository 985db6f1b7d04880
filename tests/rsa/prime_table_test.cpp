// Crypto++'s table of small primes is freed at unload: the library reaches
// the very pointer Crypto++'s singleton keeps, and Crypto++ builds the table
// again when it needs it after.
#include "rsa/prime_table.h"

#include <cryptopp/nbtheory.h>
#include <gtest/gtest.h>

#include "module/lifecycle.h"
#include "module/module_entry.h"
#include "tessarine.h"

namespace {

TEST(PrimeTable, TheModuleDetachFreesItAndCryptoppBuildsItAgain) {
    unsigned int size = 0;
    const CryptoPP::word16* first = CryptoPP::GetPrimeTable(size);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(size, 3511u);
    ASSERT_TRUE(cryptoppPrimeTableBuilt());

    EXPECT_EQ(DllMain(nullptr, kDllProcessDetach, nullptr), 1);
    EXPECT_FALSE(cryptoppPrimeTableBuilt());

    EXPECT_EQ(DllMain(nullptr, kDllProcessAttach, nullptr), 1);
    EXPECT_EQ(cryptoImpl_isInitialized(), 1u);
    cryptoImpl_RsaKey* key = nullptr;
    ASSERT_EQ(cryptoImpl_rsa_generatePrivateKey(&key, 2048), 0u);
    EXPECT_TRUE(cryptoppPrimeTableBuilt());
    EXPECT_EQ(cryptoImpl_rsa_releasePrivateKey(key), 0u);
    size = 0;
    EXPECT_NE(CryptoPP::GetPrimeTable(size), nullptr);
    EXPECT_EQ(size, 3511u);
}

}  // namespace
