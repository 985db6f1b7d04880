#include <cryptopp/pwdbased.h>
#include <cryptopp/sha.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "selftest/kat_vectors.h"
#include "tessarine.h"

uint32_t runPbkdf2Kat(const Pbkdf2KatRow* rows, size_t count) {
    // Whatever Crypto++ throws answers 50100, so no exception leaves
    // initialisation.
    try {
        CryptoPP::PKCS5_PBKDF2_HMAC<CryptoPP::SHA256> pbkdf2;
        for (size_t i = 0; i < count; ++i) {
            const Pbkdf2KatRow& row = rows[i];
            std::vector<CryptoPP::byte> derived(row.derivedKeyLength);
            // A time limit of 0 runs exactly the given iterations.
            pbkdf2.DeriveKey(derived.data(), derived.size(), 0, row.password, row.passwordLength, row.salt,
                             row.saltLength, row.iterations, 0.0);
            if (std::memcmp(derived.data(), row.derivedKey, derived.size()) != 0) return CRYPTOIMPL_ERROR_FATAL;
        }
        return CRYPTOIMPL_SUCCESS;
    } catch (...) {
        return CRYPTOIMPL_ERROR_FATAL;
    }
}

uint32_t CryptoPbkdf2Test() { return runPbkdf2Kat(kPbkdf2Kat, std::size(kPbkdf2Kat)); }
