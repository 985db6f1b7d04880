// Reference results from OpenSSL's libcrypto, independent of Crypto++.
#pragma once

#include "support/bytes.h"

namespace reference {

Bytes aes256Ecb(const Bytes& key, const Bytes& block);
Bytes aes256Ctr(const Bytes& key, const Bytes& counter, const Bytes& data);
// Ciphertext and the full 16-byte tag.
void aes256Gcm(const Bytes& key, const Bytes& iv, const Bytes& aad, const Bytes& plaintext, Bytes& ciphertext,
               Bytes& tag);
// RSASSA-PSS-SHA-256 verification (MGF1-SHA-256, 32-byte salt) under the
// public part of a PKCS#8 DER private key.
bool rsaPssVerify(const Bytes& privateKeyDer, const Bytes& message, const Bytes& signature);
// The modulus length in bits of a PKCS#8 DER RSA key; 0 when it does not load.
int rsaBits(const Bytes& privateKeyDer);

}  // namespace reference
