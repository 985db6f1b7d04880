#include "selftest/non_random_pool.h"

#include <cryptopp/aes.h>

#include <algorithm>
#include <cstring>

#include "selftest/kat_vectors.h"

NonRandomPool::NonRandomPool() : m_cipher(new CryptoPP::AES::Encryption) {
    std::memset(m_key.data(), kNonRandomPoolFill, m_key.size());
    std::memset(m_block.data(), kNonRandomPoolFill, m_block.size());
}

NonRandomPool::~NonRandomPool() = default;

void NonRandomPool::IncorporateEntropy(const CryptoPP::byte*, size_t) {}

void NonRandomPool::GenerateIntoBufferedTransformation(CryptoPP::BufferedTransformation& target,
                                                       const std::string& channel, CryptoPP::lword length) {
    if (length == 0) return;
    m_cipher->SetKey(m_key.data(), m_key.size());
    while (length > 0) {
        m_cipher->ProcessBlock(m_block.data());
        const size_t count = static_cast<size_t>(std::min<CryptoPP::lword>(length, m_block.size()));
        target.ChannelPut(channel, m_block.data(), count);
        length -= count;
    }
}
