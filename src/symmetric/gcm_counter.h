// Standard GCM counter blocks for a 16-byte IV on top of Crypto++.
//
// GCM derives the first counter block J0 from a 16-byte IV through GHASH and
// gives data block i (from 1) the counter inc32^i(J0): only the low 32 bits
// advance, modulo 2^32. Crypto++ 8.7 takes its first step, from J0 to J0 + 1,
// across all 128 bits, so when J0's low word is 0xFFFFFFFF its keystream is
// not GCM's (later steps were seen to stay in the low word). The code here
// relies on neither observation: it finds where inc32 would wrap in the
// message and treats every block from there on as Crypto++ may have got it
// wrong. The tag covers the ciphertext, so verification is unaffected.
#pragma once

#include <cryptopp/aes.h>
#include <cryptopp/cryptlib.h>

#include <cstdint>

// GCM's block size: shorter messages have no full block to read J0 from.
constexpr uint32_t kGcmBlockSize = 16;

// Returned by gcmFirstWrappedBlock when no block of the message wraps.
constexpr uint64_t kGcmNoWrap = UINT64_MAX;

// J0 for the IV that gcm (keyed with iv) is set to. With no AAD and no
// ciphertext GHASH is zero, so an empty message's tag is E(K, J0), which
// aes (the key's decryption) turns back into J0. gcm is resynchronised to
// iv afterwards, ready for the message.
void gcmFirstCounterBlock(CryptoPP::AuthenticatedSymmetricCipher& gcm, const CryptoPP::AES::Decryption& aes,
                          const uint8_t* iv, uint8_t j0[16]);

// J0 read back from a message's first full block, with no further GCM
// work: Crypto++ encrypts block 0 under J0 + 1 (carrying across all 128
// bits), so the block's keystream, plaintext xor ciphertext, decrypts to
// J0 + 1. Both blocks are Crypto++'s own, before any repair.
void gcmCounterFromFirstBlock(const CryptoPP::AES::Decryption& aes, const uint8_t* plaintext, const uint8_t* ciphertext,
                              uint8_t j0[16]);

// Index (from 0) of the first block of a message of length bytes whose
// counter has wrapped under inc32, or kGcmNoWrap.
uint64_t gcmFirstWrappedBlock(const uint8_t j0[16], uint32_t length);

// Recomputes plaintext from block firstBlock on with GCM's own counters
// (J0's upper 96 bits, low word counting from 0 at firstBlock).
void gcmRedoWrappedBlocks(const uint8_t* key, const uint8_t j0[16], uint64_t firstBlock, const uint8_t* ciphertext,
                          uint32_t length, uint8_t* plaintext);
