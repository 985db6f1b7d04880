#include "random/hmac_drbg_cryptopp.h"

#include <algorithm>
#include <limits>

#include "random/hmac_drbg_pool.h"
#include "tessarine.h"

namespace {

// The pool takes 32-bit lengths: longer requests go in pieces of at most
// this many bytes, so no byte is left unfilled and no input is dropped.
constexpr size_t kMaxPiece = std::numeric_limits<uint32_t>::max();

[[noreturn]] void fail(const char* message) { throw CryptoPP::Exception(CryptoPP::Exception::OTHER_ERROR, message); }

}  // namespace

HmacDrbg_CryptoPP::HmacDrbg_CryptoPP() : m_attached(false), m_pool(nullptr) {}

HmacDrbg_CryptoPP::~HmacDrbg_CryptoPP() { shutdown(); }

uint32_t HmacDrbg_CryptoPP::initialize(HmacDrbgPool* pool) {
    if (!m_attached.load(std::memory_order_relaxed)) {
        m_pool.store(pool, std::memory_order_relaxed);
        m_attached.store(true, std::memory_order_relaxed);
    }
    return CRYPTOIMPL_SUCCESS;
}

uint32_t HmacDrbg_CryptoPP::shutdown() {
    if (m_attached.load(std::memory_order_relaxed)) {
        m_pool.store(nullptr, std::memory_order_relaxed);
        m_attached.store(false, std::memory_order_relaxed);
    }
    return CRYPTOIMPL_SUCCESS;
}

bool HmacDrbg_CryptoPP::isAttached() const { return m_attached.load(std::memory_order_relaxed); }

HmacDrbgPool* HmacDrbg_CryptoPP::attachedPool() const { return m_pool.load(std::memory_order_relaxed); }

void HmacDrbg_CryptoPP::IncorporateEntropy(const CryptoPP::byte* input, size_t length) {
    HmacDrbgPool* pool = m_pool.load(std::memory_order_relaxed);
    if (!m_attached.load(std::memory_order_relaxed) || pool == nullptr) fail("Not initialized");
    if (input == nullptr || length == 0) fail("Bad input");
    do {
        size_t piece = std::min(length, kMaxPiece);
        if (pool->srand(input, static_cast<uint32_t>(piece)) != CRYPTOIMPL_SUCCESS) fail("Failed to seed RNG");
        input += piece;
        length -= piece;
    } while (length != 0);
}

void HmacDrbg_CryptoPP::GenerateBlock(CryptoPP::byte* output, size_t size) {
    HmacDrbgPool* pool = m_pool.load(std::memory_order_relaxed);
    if (!m_attached.load(std::memory_order_relaxed) || pool == nullptr) fail("Not initialized");
    if (output == nullptr || size == 0) fail("Bad input");
    do {
        size_t piece = std::min(size, kMaxPiece);
        if (pool->rand(output, static_cast<uint32_t>(piece)) != CRYPTOIMPL_SUCCESS) {
            fail("Failed to generate RNG output");
        }
        output += piece;
        size -= piece;
    } while (size != 0);
}
