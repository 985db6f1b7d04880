// AES-256 GCM, CTR and ECB: the exports, the Crypto++ pipelines they wrap,
// and OpenSSL's EVP interface. The raw sides write into buffers made once,
// so allocation, copies and wiping count as the frame's cost; where the
// export draws an IV, the raw side makes one bare getrandom call for it.
#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/gcm.h>
#include <cryptopp/modes.h>
#include <openssl/evp.h>

#include <memory>

#include "bench_util.h"
#include "tessarine.h"

namespace {

using bench::kKiB;
using bench::kMiB;

const std::vector<uint8_t> kKey(32, 0x11), kFixedIv(16, 0x22), kAad(20, 0x33);
constexpr int kTag = 16;

using EvpContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
EvpContext newContext() { return EvpContext(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free); }

// ---- GCM ------------------------------------------------------------------

void BM_AesGcmEncrypt_Export(benchmark::State& state) {
    const auto data = bench::pattern(state.range(0));
    uint8_t iv[16];
    for (auto _ : state) {
        uint8_t* output = nullptr;
        uint32_t outputLength = 0;
        if (cryptoImpl_encryptAesGcm(data.data(), static_cast<uint32_t>(data.size()), kKey.data(), kAad.data(),
                                     static_cast<uint32_t>(kAad.size()), iv, &output, &outputLength) != 0)
            state.SkipWithError("encrypt");
        cryptoImpl_free(output);
    }
    bench::setBytes(state, state.range(0));
}

void BM_AesGcmEncrypt_CryptoPP(benchmark::State& state) {
    const auto data = bench::pattern(state.range(0));
    std::vector<uint8_t> sealed(data.size() + kTag);
    uint8_t iv[16];
    for (auto _ : state) {
        bench::bareRandom(iv, sizeof iv);
        CryptoPP::GCM<CryptoPP::AES>::Encryption gcm;
        gcm.SetKeyWithIV(kKey.data(), 32, iv, sizeof iv);
        CryptoPP::AuthenticatedEncryptionFilter filter(gcm, new CryptoPP::ArraySink(sealed.data(), sealed.size()),
                                                       false, kTag);
        filter.ChannelPut(CryptoPP::AAD_CHANNEL, kAad.data(), kAad.size());
        filter.ChannelMessageEnd(CryptoPP::AAD_CHANNEL);
        filter.ChannelPut(CryptoPP::DEFAULT_CHANNEL, data.data(), data.size());
        filter.ChannelMessageEnd(CryptoPP::DEFAULT_CHANNEL);
        benchmark::DoNotOptimize(sealed.data());
    }
    bench::setBytes(state, state.range(0));
}

void BM_AesGcmEncrypt_OpenSSL(benchmark::State& state) {
    const auto data = bench::pattern(state.range(0));
    std::vector<uint8_t> sealed(data.size() + kTag);
    uint8_t iv[16];
    for (auto _ : state) {
        bench::bareRandom(iv, sizeof iv);
        EvpContext ctx = newContext();
        int n = 0;
        bool ok = EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, sizeof iv, nullptr) == 1 &&
                  EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, kKey.data(), iv) == 1 &&
                  EVP_EncryptUpdate(ctx.get(), nullptr, &n, kAad.data(), static_cast<int>(kAad.size())) == 1 &&
                  EVP_EncryptUpdate(ctx.get(), sealed.data(), &n, data.data(), static_cast<int>(data.size())) == 1 &&
                  EVP_EncryptFinal_ex(ctx.get(), sealed.data() + n, &n) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag, sealed.data() + data.size()) == 1;
        if (!ok) state.SkipWithError("EVP");
        benchmark::DoNotOptimize(sealed.data());
    }
    bench::setBytes(state, state.range(0));
}

// Ciphertext and tag of data under kKey and kFixedIv, with the AAD.
std::vector<uint8_t> sealForBench(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> sealed(data.size() + kTag);
    CryptoPP::GCM<CryptoPP::AES>::Encryption gcm;
    gcm.SetKeyWithIV(kKey.data(), 32, kFixedIv.data(), 16);
    gcm.EncryptAndAuthenticate(sealed.data(), sealed.data() + data.size(), kTag, kFixedIv.data(), 16, kAad.data(),
                               kAad.size(), data.data(), data.size());
    return sealed;
}

void BM_AesGcmDecrypt_Export(benchmark::State& state) {
    const auto sealed = sealForBench(bench::pattern(state.range(0)));
    for (auto _ : state) {
        uint8_t* output = nullptr;
        uint32_t outputLength = 0;
        if (cryptoImpl_decryptAesGcm(sealed.data(), static_cast<uint32_t>(sealed.size()), kKey.data(), kAad.data(),
                                     static_cast<uint32_t>(kAad.size()), kFixedIv.data(), &output, &outputLength) != 0)
            state.SkipWithError("decrypt");
        cryptoImpl_free(output);
    }
    bench::setBytes(state, state.range(0));
}

void BM_AesGcmDecrypt_CryptoPP(benchmark::State& state) {
    const auto sealed = sealForBench(bench::pattern(state.range(0)));
    const size_t length = sealed.size() - kTag;
    std::vector<uint8_t> plaintext(length);
    for (auto _ : state) {
        CryptoPP::GCM<CryptoPP::AES>::Decryption gcm;
        gcm.SetKeyWithIV(kKey.data(), 32, kFixedIv.data(), 16);
        CryptoPP::AuthenticatedDecryptionFilter filter(gcm, nullptr,
                                                       CryptoPP::AuthenticatedDecryptionFilter::MAC_AT_BEGIN |
                                                           CryptoPP::AuthenticatedDecryptionFilter::THROW_EXCEPTION,
                                                       kTag);
        filter.ChannelPut(CryptoPP::DEFAULT_CHANNEL, sealed.data() + length, kTag);
        filter.ChannelPut(CryptoPP::AAD_CHANNEL, kAad.data(), kAad.size());
        filter.ChannelPut(CryptoPP::DEFAULT_CHANNEL, sealed.data(), length);
        filter.ChannelMessageEnd(CryptoPP::AAD_CHANNEL);
        filter.ChannelMessageEnd(CryptoPP::DEFAULT_CHANNEL);
        filter.SetRetrievalChannel(CryptoPP::DEFAULT_CHANNEL);
        filter.Get(plaintext.data(), length);
        benchmark::DoNotOptimize(plaintext.data());
    }
    bench::setBytes(state, state.range(0));
}

void BM_AesGcmDecrypt_OpenSSL(benchmark::State& state) {
    auto sealed = sealForBench(bench::pattern(state.range(0)));
    const int length = static_cast<int>(sealed.size()) - kTag;
    std::vector<uint8_t> plaintext(length);
    for (auto _ : state) {
        EvpContext ctx = newContext();
        int n = 0;
        bool ok = EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, 16, nullptr) == 1 &&
                  EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, kKey.data(), kFixedIv.data()) == 1 &&
                  EVP_DecryptUpdate(ctx.get(), nullptr, &n, kAad.data(), static_cast<int>(kAad.size())) == 1 &&
                  EVP_DecryptUpdate(ctx.get(), plaintext.data(), &n, sealed.data(), length) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag, sealed.data() + length) == 1 &&
                  EVP_DecryptFinal_ex(ctx.get(), plaintext.data() + n, &n) == 1;
        if (!ok) state.SkipWithError("EVP");
        benchmark::DoNotOptimize(plaintext.data());
    }
    bench::setBytes(state, state.range(0));
}

// ---- CTR and ECB, in place ------------------------------------------------

// The raw pipeline the in-place exports wrap: through a scratch buffer and back.
void rawInPlace(CryptoPP::StreamTransformation& cipher, std::vector<uint8_t>& data, std::vector<uint8_t>& scratch) {
    CryptoPP::StringSource(
        data.data(), data.size(), true,
        new CryptoPP::StreamTransformationFilter(cipher, new CryptoPP::ArraySink(scratch.data(), scratch.size()),
                                                 CryptoPP::BlockPaddingSchemeDef::NO_PADDING));
    std::copy(scratch.begin(), scratch.end(), data.begin());
}

void evpInPlace(benchmark::State& state, const EVP_CIPHER* cipher, std::vector<uint8_t>& data, const uint8_t* iv) {
    EvpContext ctx = newContext();
    int n = 0, last = 0;
    bool ok = EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, kKey.data(), iv) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
              EVP_EncryptUpdate(ctx.get(), data.data(), &n, data.data(), static_cast<int>(data.size())) == 1 &&
              EVP_EncryptFinal_ex(ctx.get(), data.data() + n, &last) == 1;
    if (!ok) state.SkipWithError("EVP");
}

void BM_AesCtrEncrypt_Export(benchmark::State& state) {
    auto data = bench::pattern(state.range(0));
    uint8_t iv[16];
    for (auto _ : state) {
        if (cryptoImpl_encryptAesCtr(data.data(), static_cast<uint32_t>(data.size()), kKey.data(), iv) != 0)
            state.SkipWithError("encrypt");
        benchmark::DoNotOptimize(data.data());
    }
    bench::setBytes(state, state.range(0));
}

void BM_AesCtrEncrypt_CryptoPP(benchmark::State& state) {
    auto data = bench::pattern(state.range(0));
    std::vector<uint8_t> scratch(data.size());
    uint8_t iv[16];
    for (auto _ : state) {
        bench::bareRandom(iv, sizeof iv);
        CryptoPP::CTR_Mode<CryptoPP::AES>::Encryption cipher;
        cipher.SetKeyWithIV(kKey.data(), 32, iv, sizeof iv);
        rawInPlace(cipher, data, scratch);
        benchmark::DoNotOptimize(data.data());
    }
    bench::setBytes(state, state.range(0));
}

void BM_AesCtrEncrypt_OpenSSL(benchmark::State& state) {
    auto data = bench::pattern(state.range(0));
    uint8_t iv[16];
    for (auto _ : state) {
        bench::bareRandom(iv, sizeof iv);
        evpInPlace(state, EVP_aes_256_ctr(), data, iv);
        benchmark::DoNotOptimize(data.data());
    }
    bench::setBytes(state, state.range(0));
}

void BM_AesEcbEncrypt_Export(benchmark::State& state) {
    auto data = bench::pattern(state.range(0));
    for (auto _ : state) {
        if (cryptoImpl_encryptAesEcb(data.data(), static_cast<uint32_t>(data.size()), kKey.data()) != 0)
            state.SkipWithError("encrypt");
        benchmark::DoNotOptimize(data.data());
    }
    bench::setBytes(state, state.range(0));
}

void BM_AesEcbEncrypt_CryptoPP(benchmark::State& state) {
    auto data = bench::pattern(state.range(0));
    std::vector<uint8_t> scratch(data.size());
    for (auto _ : state) {
        CryptoPP::ECB_Mode<CryptoPP::AES>::Encryption cipher;
        cipher.SetKey(kKey.data(), 32);
        rawInPlace(cipher, data, scratch);
        benchmark::DoNotOptimize(data.data());
    }
    bench::setBytes(state, state.range(0));
}

void BM_AesEcbEncrypt_OpenSSL(benchmark::State& state) {
    auto data = bench::pattern(state.range(0));
    for (auto _ : state) {
        evpInPlace(state, EVP_aes_256_ecb(), data, nullptr);
        benchmark::DoNotOptimize(data.data());
    }
    bench::setBytes(state, state.range(0));
}

void gcmSizes(benchmark::internal::Benchmark* b) { b->Arg(64)->Arg(kKiB)->Arg(16 * kKiB)->Arg(kMiB); }
void blockSizes(benchmark::internal::Benchmark* b) { b->Arg(16)->Arg(kKiB)->Arg(kMiB); }

}  // namespace

BENCHMARK(BM_AesGcmEncrypt_Export)->Apply(gcmSizes);
BENCHMARK(BM_AesGcmEncrypt_CryptoPP)->Apply(gcmSizes);
BENCHMARK(BM_AesGcmEncrypt_OpenSSL)->Apply(gcmSizes);
BENCHMARK(BM_AesGcmDecrypt_Export)->Apply(gcmSizes);
BENCHMARK(BM_AesGcmDecrypt_CryptoPP)->Apply(gcmSizes);
BENCHMARK(BM_AesGcmDecrypt_OpenSSL)->Apply(gcmSizes);
BENCHMARK(BM_AesCtrEncrypt_Export)->Apply(blockSizes);
BENCHMARK(BM_AesCtrEncrypt_CryptoPP)->Apply(blockSizes);
BENCHMARK(BM_AesCtrEncrypt_OpenSSL)->Apply(blockSizes);
BENCHMARK(BM_AesEcbEncrypt_Export)->Apply(blockSizes);
BENCHMARK(BM_AesEcbEncrypt_CryptoPP)->Apply(blockSizes);
BENCHMARK(BM_AesEcbEncrypt_OpenSSL)->Apply(blockSizes);
