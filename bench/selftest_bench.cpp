// Load-to-ready time, which the power-up tests dominate, beside the raw
// Crypto++ work of those tests. The RSA test runs at every load, so its
// parts are measured one by one (and the key validation it skips).
#include <benchmark/benchmark.h>
#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/gcm.h>
#include <cryptopp/hex.h>
#include <cryptopp/hmac.h>
#include <cryptopp/modes.h>
#include <cryptopp/osrng.h>
#include <cryptopp/pssr.h>
#include <cryptopp/pwdbased.h>
#include <cryptopp/randpool.h>
#include <cryptopp/rsa.h>
#include <cryptopp/sha.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "selftest/kat_vectors.h"
#include "tessarine.h"

namespace {

using CryptoPP::byte;

// A private copy of the shared library, so each dlopen loads and
// initialises it afresh even though this program already has it mapped.
class LibraryCopy {
public:
    LibraryCopy() {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&cryptoImpl_initialize), &info) == 0 || info.dli_fname == nullptr) return;
        char name[] = "/tmp/tessarine-bench-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) return;
        close(fd);
        std::ifstream in(info.dli_fname, std::ios::binary);
        std::ofstream out(name, std::ios::binary);
        out << in.rdbuf();
        m_path = name;
    }
    ~LibraryCopy() {
        if (!m_path.empty()) std::remove(m_path.c_str());
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// dlopen runs the library's static initialisers and its module entry,
// which initialises (self-tests included); dlclose shuts it down again.
void BM_LoadToReady_Dlopen(benchmark::State& state) {
    static const LibraryCopy copy;
    if (copy.path().empty()) {
        state.SkipWithError("cannot copy the shared library");
        return;
    }
    for (auto _ : state) {
        // DEEPBIND: the copy calls its own exports, not this program's.
        void* handle = dlopen(copy.path().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
        if (handle == nullptr) {
            state.SkipWithError(dlerror());
            return;
        }
        auto isInitialized = reinterpret_cast<uint32_t (*)()>(dlsym(handle, "cryptoImpl_isInitialized"));
        if (isInitialized == nullptr || isInitialized() != 1) state.SkipWithError("the copy did not initialise");
        dlclose(handle);
    }
}

// The export side: shutdown and a fresh start, all nine tests included.
void BM_LoadToReady_Reinitialize(benchmark::State& state) {
    for (auto _ : state) {
        cryptoImpl_shutdown();
        if (cryptoImpl_initialize() != 0) state.SkipWithError("initialisation failed");
    }
}

// Raw Crypto++: the hash, HMAC and PBKDF2 tests' work.
void BM_PowerUpHashes_CryptoPP(benchmark::State& state) {
    byte out[64];
    for (auto _ : state) {
        for (const HashKatRow& row : kSha256Kat)
            CryptoPP::SHA256().CalculateDigest(out, row.message, row.messageLength);
        for (const HashKatRow& row : kSha512Kat)
            CryptoPP::SHA512().CalculateDigest(out, row.message, row.messageLength);
        const HmacKatRow& h256 = kHmacSha256Kat[0];
        CryptoPP::HMAC<CryptoPP::SHA256>(h256.key, h256.keyLength)
            .CalculateDigest(out, h256.message, h256.messageLength);
        const HmacKatRow& h512 = kHmacSha512Kat[0];
        CryptoPP::HMAC<CryptoPP::SHA512>(h512.key, h512.keyLength)
            .CalculateDigest(out, h512.message, h512.messageLength);
        const Pbkdf2KatRow& p = kPbkdf2Kat[0];
        CryptoPP::PKCS5_PBKDF2_HMAC<CryptoPP::SHA256>().DeriveKey(
            out, p.derivedKeyLength, 0, p.password, p.passwordLength, p.salt, p.saltLength, p.iterations, 0.0);
        benchmark::DoNotOptimize(out);
    }
}

// Raw Crypto++: the three AES tests' work, both directions.
void BM_PowerUpAes_CryptoPP(benchmark::State& state) {
    byte out[32];
    for (auto _ : state) {
        CryptoPP::CTR_Mode<CryptoPP::AES>::Encryption ctr(kAesCtrKat.key, 32, kAesCtrKat.counter);
        ctr.ProcessData(out, kAesCtrKat.plaintext, 16);
        CryptoPP::CTR_Mode<CryptoPP::AES>::Decryption ctrBack(kAesCtrKat.key, 32, kAesCtrKat.counter);
        ctrBack.ProcessData(out, kAesCtrKat.ciphertext, 16);
        CryptoPP::ECB_Mode<CryptoPP::AES>::Encryption ecb(kAesEcbKat.key, 32);
        ecb.ProcessData(out, kAesEcbKat.plaintext, 16);
        CryptoPP::ECB_Mode<CryptoPP::AES>::Decryption ecbBack(kAesEcbKat.key, 32);
        ecbBack.ProcessData(out, kAesEcbKat.ciphertext, 16);
        CryptoPP::GCM<CryptoPP::AES>::Encryption gcm;
        gcm.SetKeyWithIV(kAesGcmKat.key, 32, kAesGcmKat.iv, kAesGcmKatIvLength);
        gcm.EncryptAndAuthenticate(out, out + 16, kAesGcmKatTagLength, kAesGcmKat.iv, kAesGcmKatIvLength,
                                   kAesGcmKat.aad, kAesGcmKatAadLength, kAesGcmKat.plaintext, 16);
        CryptoPP::GCM<CryptoPP::AES>::Decryption gcmBack;
        gcmBack.SetKeyWithIV(kAesGcmKat.key, 32, kAesGcmKat.iv, kAesGcmKatIvLength);
        benchmark::DoNotOptimize(gcmBack.DecryptAndVerify(out, kAesGcmKat.tag, kAesGcmKatTagLength, kAesGcmKat.iv,
                                                          kAesGcmKatIvLength, kAesGcmKat.aad, kAesGcmKatAadLength,
                                                          kAesGcmKat.ciphertext, 16));
    }
}

CryptoPP::InvertibleRSAFunction loadTestKey() {
    CryptoPP::InvertibleRSAFunction key;
    CryptoPP::StringSource source(kRsaPssKat.privateKeyHex, true, new CryptoPP::HexDecoder);
    key.BERDecode(source);
    return key;
}

using Pss = CryptoPP::RSASS<CryptoPP::PSS, CryptoPP::SHA256>;
const byte* rsaMessage() { return reinterpret_cast<const byte*>(kRsaPssKat.message); }

// Raw Crypto++: the RSA test's parts, and the validation it skips.
void BM_RsaTestLoadKey_CryptoPP(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(loadTestKey());
}

void BM_RsaTestSign_CryptoPP(benchmark::State& state) {
    const Pss::Signer signer(loadTestKey());
    CryptoPP::RandomPool rng;
    std::string signature(signer.MaxSignatureLength(), '\0');
    for (auto _ : state) {
        signer.SignMessage(rng, rsaMessage(), kRsaPssKat.messageLength, reinterpret_cast<byte*>(&signature[0]));
        benchmark::DoNotOptimize(signature);
    }
}

void BM_RsaTestVerify_CryptoPP(benchmark::State& state) {
    const Pss::Signer signer(loadTestKey());
    const Pss::Verifier verifier(signer);
    std::string signature;
    CryptoPP::StringSource(kRsaPssKat.signatureHex, true,
                           new CryptoPP::HexDecoder(new CryptoPP::StringSink(signature)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(verifier.VerifyMessage(
            rsaMessage(), kRsaPssKat.messageLength, reinterpret_cast<const byte*>(signature.data()), signature.size()));
    }
}

void BM_RsaTestKeyValidation_CryptoPP(benchmark::State& state) {
    const CryptoPP::InvertibleRSAFunction key = loadTestKey();
    CryptoPP::AutoSeededRandomPool rng;
    for (auto _ : state) benchmark::DoNotOptimize(key.Validate(rng, 3));
}

}  // namespace

BENCHMARK(BM_LoadToReady_Dlopen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadToReady_Reinitialize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PowerUpHashes_CryptoPP)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PowerUpAes_CryptoPP)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RsaTestLoadKey_CryptoPP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RsaTestSign_CryptoPP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RsaTestVerify_CryptoPP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RsaTestKeyValidation_CryptoPP)->Unit(benchmark::kMillisecond);
