// What the hash and HMAC known-answer tests share: one loop over a table,
// with SHA-256 or SHA-512 plugged in.
#pragma once

#include <cryptopp/hmac.h>

#include <cstring>
#include <string>

#include "selftest/self_tests.h"
#include "tessarine.h"

// An owning copy of a constant vector, as the Crypto++ pipelines take it.
inline std::string katBytes(const uint8_t* bytes, size_t length) {
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

inline const CryptoPP::byte* katData(const std::string& bytes) {
    return reinterpret_cast<const CryptoPP::byte*>(bytes.data());
}

// Digests each row's message on its own with one hash object; the first
// mismatch answers 50100. Whatever Crypto++ throws answers 50100 too, so no
// exception leaves initialisation.
template <typename Hash>
uint32_t runHashKatRows(const HashKatRow* rows, size_t count) noexcept {
    try {
        Hash hash;
        CryptoPP::byte digest[Hash::DIGESTSIZE];
        for (size_t i = 0; i < count; ++i) {
            const HashKatRow& row = rows[i];
            if (row.messageLength < 0) return CRYPTOIMPL_ERROR_FATAL;
            hash.Update(row.message, static_cast<size_t>(row.messageLength));
            hash.Final(digest);  // also restarts the object for the next row
            if (std::memcmp(digest, row.digest, sizeof digest) != 0) return CRYPTOIMPL_ERROR_FATAL;
        }
        return CRYPTOIMPL_SUCCESS;
    } catch (...) {
        return CRYPTOIMPL_ERROR_FATAL;
    }
}

// A fresh HMAC object per row, destroyed (and its key wiped) before the next.
template <typename Hash>
uint32_t runHmacKatRows(const HmacKatRow* rows, size_t count) noexcept {
    try {
        for (size_t i = 0; i < count; ++i) {
            const HmacKatRow& row = rows[i];
            CryptoPP::byte mac[Hash::DIGESTSIZE];
            CryptoPP::HMAC<Hash> hmac;
            hmac.SetKey(row.key, row.keyLength);
            hmac.Update(row.message, row.messageLength);
            hmac.Final(mac);
            if (std::memcmp(mac, row.mac, sizeof mac) != 0) return CRYPTOIMPL_ERROR_FATAL;
        }
        return CRYPTOIMPL_SUCCESS;
    } catch (...) {
        return CRYPTOIMPL_ERROR_FATAL;
    }
}
