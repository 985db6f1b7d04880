// A DLL for the exit test's control arm: Crypto++'s RSA-PSS signing on
// threads of its own, with the same statically linked runtimes as
// tessarine.dll but without the library. Its exits show what the system's
// exit does with that work on its own.
#include <cryptopp/osrng.h>
#include <cryptopp/pssr.h>
#include <cryptopp/rsa.h>
#include <cryptopp/sha.h>
#include <windows.h>

#include <memory>

namespace {

using Signer = CryptoPP::RSASS<CryptoPP::PSS, CryptoPP::SHA256>::Signer;

std::unique_ptr<Signer> g_signer;
volatile LONG g_signatures;

DWORD WINAPI signForever(LPVOID) {
    CryptoPP::AutoSeededRandomPool random;
    const CryptoPP::byte message[5] = {'h', 'e', 'l', 'l', 'o'};
    CryptoPP::SecByteBlock signature(g_signer->MaxSignatureLength());
    for (;;) {
        g_signer->SignMessage(random, message, sizeof message, signature);
        InterlockedIncrement(&g_signatures);
    }
    return 0;
}

}  // namespace

// Makes a 2048-bit key and starts that many signing threads; false when it
// cannot.
extern "C" __declspec(dllexport) bool exitControlStart(int threads) {
    try {
        CryptoPP::AutoSeededRandomPool random;
        CryptoPP::InvertibleRSAFunction key;
        key.Initialize(random, 2048, 17);
        g_signer = std::make_unique<Signer>(key);
    } catch (...) {
        return false;
    }
    for (int i = 0; i < threads; ++i) {
        if (CreateThread(nullptr, 0, signForever, nullptr, 0, nullptr) == nullptr) return false;
    }
    return true;
}

// Signatures made so far.
extern "C" __declspec(dllexport) long exitControlSignatures() { return g_signatures; }
