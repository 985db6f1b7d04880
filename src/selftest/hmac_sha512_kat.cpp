#include <cryptopp/sha.h>

#include <iterator>

#include "selftest/kat_support.h"
#include "selftest/kat_vectors.h"

uint32_t runHmacSha512Kat(const HmacKatRow* rows, size_t count) {
    return runHmacKatRows<CryptoPP::SHA512>(rows, count);
}

uint32_t CryptoHmacSha512Test() { return runHmacSha512Kat(kHmacSha512Kat, std::size(kHmacSha512Kat)); }
