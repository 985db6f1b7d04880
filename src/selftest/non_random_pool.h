// A deterministic Crypto++ generator: the AES-256 output-feedback keystream
// of a fixed key and initial block. It makes the RSA-PSS known-answer test
// reproducible and serves nothing else; it is not a source of randomness.
#pragma once

#include <cryptopp/cryptlib.h>
#include <cryptopp/misc.h>
#include <cryptopp/secblock.h>

#include <memory>
#include <string>

class NonRandomPool : public CryptoPP::RandomNumberGenerator, public CryptoPP::NotCopyable {
public:
    NonRandomPool();
    // Members go in reverse: the cipher, then the block, then the key
    // (both wiped by their secure blocks).
    ~NonRandomPool() override;

    // Ignores the input: the keystream never changes.
    void IncorporateEntropy(const CryptoPP::byte* input, size_t length) override;
    bool CanIncorporateEntropy() const override { return false; }

    // Every non-empty request encrypts the block once per started 16 bytes
    // and puts the first length bytes on the channel; bytes of a block the
    // request does not use are dropped. Every other generating call of
    // Crypto++ ends here.
    void GenerateIntoBufferedTransformation(CryptoPP::BufferedTransformation& target, const std::string& channel,
                                            CryptoPP::lword length) override;

private:
    CryptoPP::FixedSizeSecBlock<CryptoPP::byte, 32> m_key;
    CryptoPP::FixedSizeSecBlock<CryptoPP::byte, 16> m_block;
    std::unique_ptr<CryptoPP::BlockCipher> m_cipher;
};
