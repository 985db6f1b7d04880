// Start-up cost. Load-to-ready (loading until cryptoImpl_isInitialized
// answers 1, the power-up tests included, timed by bench/load_probe.c) beside
// the RSA-3072 known-answer signature that dominates it; shutdown plus
// initialise beside the raw Crypto++ work of all nine power-up tests.
#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/gcm.h>
#include <cryptopp/hex.h>
#include <cryptopp/hmac.h>
#include <cryptopp/modes.h>
#include <cryptopp/pssr.h>
#include <cryptopp/pwdbased.h>
#include <cryptopp/rsa.h>
#include <cryptopp/sha.h>

#include <cstdio>
#include <string>

#include "bench_util.h"
#include "selftest/kat_vectors.h"
#include "selftest/non_random_pool.h"
#include "tessarine.h"

namespace {

using CryptoPP::byte;
using Pss = CryptoPP::RSASS<CryptoPP::PSS, CryptoPP::SHA256>;

// One run of the load probe, a process of its own, so the loader starts
// from a clean state each time: the seconds from dlopen to ready, or a
// negative value on failure.
double probeLoadToReady() {
#if defined(_WIN32)
    FILE* probe = _popen("\"\"" TESSARINE_LOAD_PROBE "\" \"" TESSARINE_LIBRARY_FILE "\"\"", "r");
#else
    FILE* probe = popen("'" TESSARINE_LOAD_PROBE "' '" TESSARINE_LIBRARY_FILE "'", "r");
#endif
    if (probe == nullptr) return -1;
    long long nanoseconds = -1;
    if (std::fscanf(probe, "%lld", &nanoseconds) != 1) nanoseconds = -1;
#if defined(_WIN32)
    const int status = _pclose(probe);
#else
    const int status = pclose(probe);
#endif
    return status == 0 && nanoseconds > 0 ? nanoseconds * 1e-9 : -1;
}

void BM_LoadToReady_Export(benchmark::State& state) {
    for (auto _ : state) {
        const double seconds = probeLoadToReady();
        if (seconds < 0) {
            state.SkipWithError("the library did not load and initialise");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

CryptoPP::InvertibleRSAFunction loadTestKey() {
    CryptoPP::InvertibleRSAFunction key;
    CryptoPP::StringSource source(kRsaPssKat.privateKeyHex, true, new CryptoPP::HexDecoder);
    key.BERDecode(source);
    return key;
}

const byte* rsaMessage() { return reinterpret_cast<const byte*>(kRsaPssKat.message); }

// The RSA-3072 known-answer signature itself, the key already decoded.
void BM_LoadToReady_CryptoPP(benchmark::State& state) {
    const CryptoPP::InvertibleRSAFunction key = loadTestKey();
    NonRandomPool rng;
    std::vector<byte> signature;
    for (auto _ : state) {
        Pss::Signer signer(key);
        signature.assign(signer.MaxSignatureLength(), 0);
        CryptoPP::StringSource(
            rsaMessage(), kRsaPssKat.messageLength, true,
            new CryptoPP::SignerFilter(rng, signer, new CryptoPP::ArraySink(signature.data(), signature.size())));
        benchmark::DoNotOptimize(signature.data());
    }
}

void BM_Reinitialize_Export(benchmark::State& state) {
    for (auto _ : state) {
        cryptoImpl_shutdown();
        if (cryptoImpl_initialize() != 0) state.SkipWithError("initialisation failed");
    }
}

void hashTests(byte* out) {
    for (const HashKatRow& row : kSha256Kat) CryptoPP::SHA256().CalculateDigest(out, row.message, row.messageLength);
    for (const HashKatRow& row : kSha512Kat) CryptoPP::SHA512().CalculateDigest(out, row.message, row.messageLength);
    const HmacKatRow& h256 = kHmacSha256Kat[0];
    CryptoPP::HMAC<CryptoPP::SHA256>(h256.key, h256.keyLength).CalculateDigest(out, h256.message, h256.messageLength);
    const HmacKatRow& h512 = kHmacSha512Kat[0];
    CryptoPP::HMAC<CryptoPP::SHA512>(h512.key, h512.keyLength).CalculateDigest(out, h512.message, h512.messageLength);
    const Pbkdf2KatRow& p = kPbkdf2Kat[0];
    CryptoPP::PKCS5_PBKDF2_HMAC<CryptoPP::SHA256>().DeriveKey(out, p.derivedKeyLength, 0, p.password, p.passwordLength,
                                                              p.salt, p.saltLength, p.iterations, 0.0);
}

void aesTests(byte* out) {
    CryptoPP::CTR_Mode<CryptoPP::AES>::Encryption(kAesCtrKat.key, 32, kAesCtrKat.counter)
        .ProcessData(out, kAesCtrKat.plaintext, 16);
    CryptoPP::CTR_Mode<CryptoPP::AES>::Decryption(kAesCtrKat.key, 32, kAesCtrKat.counter)
        .ProcessData(out, kAesCtrKat.ciphertext, 16);
    CryptoPP::ECB_Mode<CryptoPP::AES>::Encryption(kAesEcbKat.key, 32).ProcessData(out, kAesEcbKat.plaintext, 16);
    CryptoPP::ECB_Mode<CryptoPP::AES>::Decryption(kAesEcbKat.key, 32).ProcessData(out, kAesEcbKat.ciphertext, 16);
    CryptoPP::GCM<CryptoPP::AES>::Encryption gcm;
    gcm.SetKeyWithIV(kAesGcmKat.key, 32, kAesGcmKat.iv, kAesGcmKatIvLength);
    gcm.EncryptAndAuthenticate(out, out + 16, kAesGcmKatTagLength, kAesGcmKat.iv, kAesGcmKatIvLength, kAesGcmKat.aad,
                               kAesGcmKatAadLength, kAesGcmKat.plaintext, 16);
    CryptoPP::GCM<CryptoPP::AES>::Decryption gcmBack;
    gcmBack.SetKeyWithIV(kAesGcmKat.key, 32, kAesGcmKat.iv, kAesGcmKatIvLength);
    gcmBack.DecryptAndVerify(out, kAesGcmKat.tag, kAesGcmKatTagLength, kAesGcmKat.iv, kAesGcmKatIvLength,
                             kAesGcmKat.aad, kAesGcmKatAadLength, kAesGcmKat.ciphertext, 16);
}

void rsaTest() {
    const CryptoPP::InvertibleRSAFunction key = loadTestKey();
    const Pss::Signer signer(key);
    const Pss::Verifier verifier(signer);
    NonRandomPool rng;
    std::vector<byte> signature(signer.MaxSignatureLength());
    signer.SignMessage(rng, rsaMessage(), kRsaPssKat.messageLength, signature.data());
    if (!verifier.VerifyMessage(rsaMessage(), kRsaPssKat.messageLength, signature.data(), signature.size()))
        std::abort();
}

// The nine power-up tests' Crypto++ work, without the library around it.
void BM_Reinitialize_CryptoPP(benchmark::State& state) {
    byte out[64];
    for (auto _ : state) {
        hashTests(out);
        aesTests(out);
        rsaTest();
        benchmark::DoNotOptimize(out);
    }
}

void startup(benchmark::internal::Benchmark* b) { bench::slowRow(b, 25); }

}  // namespace

BENCHMARK(BM_LoadToReady_Export)->Apply(startup)->UseManualTime();
BENCHMARK(BM_LoadToReady_CryptoPP)->Apply(startup);
BENCHMARK(BM_Reinitialize_Export)->Apply(startup);
BENCHMARK(BM_Reinitialize_CryptoPP)->Apply(startup);
