// Crypto++ builds its table of small primes (3511 of them, about 7 KB) the
// first time RSA key generation or validation needs it, through
// Singleton<std::vector<word16>, NewPrimeTable>::Ref, and never frees it:
// the pointer is a function-local static of that template function. The
// library carries its own Crypto++, so each load builds a table of its own
// and each unload would strand it. The static is reachable from here by its
// mangled name, the same on Linux and on mingw-w64; Crypto++ stays as it
// is.
//
// After a Crypto++ update, re-check: a renamed or removed static fails the
// link, but a change of its type would not. Ref must still keep the object
// in a std::atomic<T*> (or a simple_ptr<T>, which has the same layout and
// deletes a null pointer harmlessly). The PrimeTable test and the
// load/unload cycle tests fail when the table is no longer freed.
#include "rsa/prime_table.h"

#include <cryptopp/config.h>

#include <atomic>
#include <vector>

extern std::atomic<std::vector<CryptoPP::word16>*> g_cryptoppPrimeTable __asm__(
    "_ZZNK8CryptoPP9SingletonISt6vectorItSaItEENS_13NewPrimeTableELi0EE3RefEvE9s_pObject");

void releaseCryptoppPrimeTable() { delete g_cryptoppPrimeTable.exchange(nullptr, std::memory_order_acq_rel); }

bool cryptoppPrimeTableBuilt() { return g_cryptoppPrimeTable.load(std::memory_order_acquire) != nullptr; }
