#include <cryptopp/sha.h>

#include <iterator>

#include "selftest/kat_support.h"
#include "selftest/kat_vectors.h"

uint32_t runSha512Kat(const HashKatRow* rows, size_t count) { return runHashKatRows<CryptoPP::SHA512>(rows, count); }

uint32_t CryptoSha512Test() { return runSha512Kat(kSha512Kat, std::size(kSha512Kat)); }
