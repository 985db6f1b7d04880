#include <cryptopp/sha.h>

#include <iterator>

#include "selftest/kat_support.h"
#include "selftest/kat_vectors.h"

uint32_t runSha256Kat(const HashKatRow* rows, size_t count) { return runHashKatRows<CryptoPP::SHA256>(rows, count); }

uint32_t CryptoSha256Test() { return runSha256Kat(kSha256Kat, std::size(kSha256Kat)); }
