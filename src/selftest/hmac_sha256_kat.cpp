#include <cryptopp/sha.h>

#include <iterator>

#include "selftest/kat_support.h"
#include "selftest/kat_vectors.h"

uint32_t runHmacSha256Kat(const HmacKatRow* rows, size_t count) {
    return runHmacKatRows<CryptoPP::SHA256>(rows, count);
}

uint32_t CryptoHmacSha256Test() { return runHmacSha256Kat(kHmacSha256Kat, std::size(kHmacSha256Kat)); }
