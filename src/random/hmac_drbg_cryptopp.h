// Presents the generator pool to Crypto++ as a RandomNumberGenerator, so
// that every random byte Crypto++ draws comes from the pool. Failures are
// thrown as CryptoPP::Exception (OTHER_ERROR), as Crypto++ expects.
#pragma once

#include <cryptopp/cryptlib.h>

#include <atomic>
#include <cstdint>
#include <string>

class HmacDrbgPool;

class HmacDrbg_CryptoPP : public CryptoPP::RandomNumberGenerator {
public:
    HmacDrbg_CryptoPP();
    ~HmacDrbg_CryptoPP() override;

    // Attaches to pool unless already attached; always 0.
    uint32_t initialize(HmacDrbgPool* pool);
    // Detaches; always 0.
    uint32_t shutdown();
    bool isAttached() const;
    HmacDrbgPool* attachedPool() const;

    std::string AlgorithmName() const override { return "HmacDrbg"; }
    bool CanIncorporateEntropy() const override { return true; }
    void IncorporateEntropy(const CryptoPP::byte* input, size_t length) override;
    void GenerateBlock(CryptoPP::byte* output, size_t size) override;

private:
    std::atomic<bool> m_attached;
    std::atomic<HmacDrbgPool*> m_pool;
};
