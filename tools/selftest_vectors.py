#!/usr/bin/env python3
"""Computes the vectors of the power-up known-answer tests.

Every expected value is computed here with Python's hashlib and hmac and the
`cryptography` package (OpenSSL), never with Crypto++ or the library, and
written to src/selftest/kat_vectors.h:

    selftest_vectors.py --write   regenerate the header
    selftest_vectors.py --check   fail unless the header is what this tool
                                  writes (the default; CTest runs it)

The RSA test key is derived deterministically from a fixed seed, so the
header regenerates byte for byte. The PSS signature with the fixed salt is
computed by the EMSA-PSS encoding below and a plain modular exponentiation,
then verified again with `cryptography`.
"""

import argparse
import difflib
import hashlib
import hmac
import math
import pathlib
import sys

try:
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import padding, rsa
    from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
except ImportError:
    sys.exit("selftest_vectors.py: this interpreter (%s) lacks the Python package 'cryptography'; "
             "install python3-cryptography" % sys.executable)

ROOT = pathlib.Path(__file__).resolve().parent.parent
HEADER = ROOT / "src" / "selftest" / "kat_vectors.h"

# ---------------------------------------------------------------------------
# Inputs. The hash messages, the AES keys and counter block and the PBKDF2
# inputs are the library's fixed test values; the rest was drawn at random
# once and is kept here.

SHA256_ROWS = [
    (b"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"),
    (bytes.fromhex("5738c929c4f4ccb6"), "963bb88f27f512777aab6c8b1a02c70ec0ad651d428f870036e1917120fb48bf"),
]
SHA512_ROWS = [
    (b"", "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
          "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"),
    (bytes.fromhex("6f8d58b7cab1888c"), "a3941def2803c8dfc08f20c06ba7e9a332ae0c67e47ae57365c243ef40059b11"
                                        "be22c91da6a80c2cff0742a8f4bcd941bdee0b861ec872b215433ce8dcf3c031"),
]

HMAC_SHA256_KEY = bytes.fromhex(
    "0cbeeefa03a3e591ada8c27952e044e2bd60b0386fc86f3e76e2d1538cfc0dbe385a5868efd994a0")
HMAC_SHA256_MESSAGE = bytes.fromhex(
    "492146ef2385fce7371b3b6d61aee16ad1a88c9ccc778fd0edf5bc2bf44e6b318c97aea3e67769ad883d8b60a59c96af"
    "bad12b305df4542e1c97bc016972073ebcabd7aabd9a9f991fbc37f56aa8011069140de466b3fe3c6faa6c6c3e9eab79"
    "dfd8d54a0bc1243debce90b6e6bf575e1fc1a0c9273e5fae289a039dd3f30252")
HMAC_SHA512_KEY = bytes.fromhex(
    "772830043998cb81012cb5b0bc7f3a593f22830a6918aa8dadac1c2eab1bc427254c58e2f4bbf5e145bf2d739a6abf58"
    "75fb3d180f007998a5799110baf06b0b34b07bdfaea90080b80eb526ef277e3294ec537a4258e703c5bc98861f6b6f52"
    "7b513571")
HMAC_SHA512_MESSAGE = bytes.fromhex(
    "9fbd29529635f27c614704246a2289b27e6bd8119f61fc8b4d60f4dbd859b8d846262ce85724992caa3182d794feda15"
    "4fd3716d62c51b069634a030c22d2dfd85fc3490dd9396a937ab2fc186465b4b4ea716de38018fd468fd03396823ef5e"
    "bcc937316e9ac557b554d2ee22ce9c1da47e1644d0f64562d1f0f4bc53d723da")

AES_CTR_KEY = bytes.fromhex("5C0E93A7B21F48D6E47A0C3B9F6215D8A3C9470E1B6D52F8C07E4A9D3B1256EF")
AES_CTR_COUNTER = bytes.fromhex("D17B4E0A95C3286FB04E1D7A3C9625E8")
AES_CTR_PLAINTEXT = bytes.fromhex("4be1758803045e5a994671404c54057f")

AES_ECB_KEY = bytes([0x5A] * 32)
AES_ECB_PLAINTEXT = bytes([0x80] + [0] * 15)

AES_GCM_KEY = bytes.fromhex("27C4A91E6F0B38D5B8E25A714C93F60D1A6E84C2F73B095DE04C7B1A8D26F359")
AES_GCM_IV = bytes.fromhex("34062058d3c4e8176e759a11")
AES_GCM_AAD = bytes.fromhex("1c1f4080e924d83da05faa3c1a1e2951")
AES_GCM_PLAINTEXT = bytes.fromhex("619a1fa79063dbfba925fbc95411dd08")
AES_GCM_TAG_LENGTH = 8

PBKDF2_ITERATIONS = 1
PBKDF2_PASSWORD = b"marigold"
PBKDF2_SALT = b"fjor"
PBKDF2_LENGTH = 20

# The byte that fills the deterministic generator's AES-256 key and its
# initial block.
NON_RANDOM_POOL_FILL = 0xA7
RSA_MESSAGE = b"Isn't it Kavel?"
RSA_BITS = 3072
RSA_EXPONENT = 65537
RSA_KEY_DER_LENGTH = 1793
RSA_KEY_SEED = b"tessarine power-up RSA-PSS test key"
PSS_SALT_LENGTH = 32


# ---------------------------------------------------------------------------
# Expected values.

def hmac_expected(key, message, digest):
    return hmac.new(key, message, digest).digest()


def aes_ctr(key, counter, data):
    encryptor = Cipher(algorithms.AES(key), modes.CTR(counter)).encryptor()
    return encryptor.update(data) + encryptor.finalize()


def aes_ecb(key, block):
    encryptor = Cipher(algorithms.AES(key), modes.ECB()).encryptor()
    return encryptor.update(block) + encryptor.finalize()


def aes_gcm(key, iv, aad, plaintext, tag_length):
    encryptor = Cipher(algorithms.AES(key), modes.GCM(iv, min_tag_length=tag_length)).encryptor()
    encryptor.authenticate_additional_data(aad)
    ciphertext = encryptor.update(plaintext) + encryptor.finalize()
    return ciphertext, encryptor.tag[:tag_length]


def non_random_pool_blocks(count):
    """B1, B2, ...: AES-256 output feedback from the filled key and block."""
    key, block, blocks = bytes([NON_RANDOM_POOL_FILL] * 32), bytes([NON_RANDOM_POOL_FILL] * 16), []
    for _ in range(count):
        block = aes_ecb(key, block)
        blocks.append(block)
    return blocks


class Shake:
    """A deterministic byte stream: SHAKE-256 over the seed and a counter."""

    def __init__(self, seed):
        self.seed, self.counter = seed, 0

    def take(self, length):
        self.counter += 1
        return hashlib.shake_256(self.seed + self.counter.to_bytes(8, "big")).digest(length)


SMALL_PRIMES = [p for p in range(3, 2000) if all(p % d for d in range(2, int(p ** 0.5) + 1))]


def is_probable_prime(n):
    if any(n % p == 0 for p in SMALL_PRIMES):
        return n in SMALL_PRIMES
    d, s = n - 1, 0
    while d % 2 == 0:
        d, s = d // 2, s + 1
    for a in SMALL_PRIMES[:40]:
        x = pow(a, d, n)
        if x in (1, n - 1):
            continue
        for _ in range(s - 1):
            x = pow(x, 2, n)
            if x == n - 1:
                break
        else:
            return False
    return True


def prime(stream, bits):
    while True:
        # Top two bits set, so the product has exactly twice the bits.
        candidate = int.from_bytes(stream.take(bits // 8), "big") | (3 << (bits - 2)) | 1
        if math.gcd(RSA_EXPONENT, candidate - 1) == 1 and is_probable_prime(candidate):
            return candidate


def rsa_test_key():
    """The first key from the seed whose PKCS#8 DER has the wanted length."""
    stream = Shake(RSA_KEY_SEED)
    while True:
        p, q = prime(stream, RSA_BITS // 2), prime(stream, RSA_BITS // 2)
        if p == q:
            continue
        d = pow(RSA_EXPONENT, -1, math.lcm(p - 1, q - 1))
        numbers = rsa.RSAPrivateNumbers(
            p, q, d, rsa.rsa_crt_dmp1(d, p), rsa.rsa_crt_dmq1(d, q), rsa.rsa_crt_iqmp(p, q),
            rsa.RSAPublicNumbers(RSA_EXPONENT, p * q))
        key = numbers.private_key()  # OpenSSL checks the key, primes included
        der = key.private_bytes(serialization.Encoding.DER, serialization.PrivateFormat.PKCS8,
                                serialization.NoEncryption())
        if len(der) == RSA_KEY_DER_LENGTH:
            return key, der


def mgf1_sha256(seed, length):
    out, counter = b"", 0
    while len(out) < length:
        out += hashlib.sha256(seed + counter.to_bytes(4, "big")).digest()
        counter += 1
    return out[:length]


def emsa_pss_encode(message, salt, em_bits):
    """EMSA-PSS encoding with SHA-256 and MGF1-SHA-256 (RFC 8017, 9.1.1)."""
    em_len = (em_bits + 7) // 8
    m_hash = hashlib.sha256(message).digest()
    h = hashlib.sha256(b"\x00" * 8 + m_hash + salt).digest()
    db = b"\x00" * (em_len - len(salt) - len(h) - 2) + b"\x01" + salt
    masked = bytearray(a ^ b for a, b in zip(db, mgf1_sha256(h, len(db))))
    masked[0] &= 0xFF >> (8 * em_len - em_bits)
    return bytes(masked) + h + b"\xbc"


def rsa_pss_signature(key, message, salt):
    numbers = key.private_numbers()
    n = numbers.public_numbers.n
    em = emsa_pss_encode(message, salt, n.bit_length() - 1)
    signature = pow(int.from_bytes(em, "big"), numbers.d, n).to_bytes((n.bit_length() + 7) // 8, "big")
    # The signature must also verify with OpenSSL's own PSS.
    key.public_key().verify(signature, message,
                            padding.PSS(mgf=padding.MGF1(hashes.SHA256()), salt_length=PSS_SALT_LENGTH),
                            hashes.SHA256())
    return signature


# ---------------------------------------------------------------------------
# The header.

def c_bytes(name, data, comment=None):
    lines = ["// " + comment] if comment else []
    if not data:
        # The table points at a real byte even for an empty message.
        lines.append("inline constexpr uint8_t %s[1] = {0x00};  // empty" % name)
        return "\n".join(lines)
    lines.append("inline constexpr uint8_t %s[%d] = {" % (name, len(data)))
    for i in range(0, len(data), 12):
        lines.append("    " + ", ".join("0x%02x" % b for b in data[i:i + 12]) + ",")
    lines.append("};")
    return "\n".join(lines)


def c_text(name, text, width=96):
    lines = ["inline constexpr char %s[%d] =" % (name, len(text) + 1)]
    for i in range(0, len(text), width):
        lines.append('    "%s"' % text[i:i + width])
    lines[-1] += ";"
    return "\n".join(lines)


def render():
    out = []
    emit = out.append

    for name, rows, digest in (("Sha256", SHA256_ROWS, hashlib.sha256), ("Sha512", SHA512_ROWS, hashlib.sha512)):
        table = []
        for i, (message, published) in enumerate(rows, 1):
            expected = digest(message).digest()
            assert expected.hex() == published, name
            emit(c_bytes("k%sKatMessage%d" % (name, i), message))
            emit(c_bytes("k%sKatDigest%d" % (name, i), expected))
            table.append("    {%d, k%sKatMessage%d, k%sKatDigest%d}," % (len(message), name, i, name, i))
        emit("inline constexpr HashKatRow k%sKat[] = {\n%s\n};\n" % (name, "\n".join(table)))

    for name, key, message, digest in (("HmacSha256", HMAC_SHA256_KEY, HMAC_SHA256_MESSAGE, hashlib.sha256),
                                       ("HmacSha512", HMAC_SHA512_KEY, HMAC_SHA512_MESSAGE, hashlib.sha512)):
        emit(c_bytes("k%sKatKey" % name, key))
        emit(c_bytes("k%sKatMessage" % name, message))
        emit(c_bytes("k%sKatMac" % name, hmac_expected(key, message, digest)))
        emit("inline constexpr HmacKatRow k%sKat[] = {\n    {%d, k%sKatKey, %d, k%sKatMessage, k%sKatMac},\n};\n"
             % (name, len(key), name, len(message), name, name))

    emit(c_bytes("kAesCtrKatKey", AES_CTR_KEY))
    emit(c_bytes("kAesCtrKatCounter", AES_CTR_COUNTER))
    emit(c_bytes("kAesCtrKatPlaintext", AES_CTR_PLAINTEXT))
    emit(c_bytes("kAesCtrKatCiphertext", aes_ctr(AES_CTR_KEY, AES_CTR_COUNTER, AES_CTR_PLAINTEXT)))
    emit("inline constexpr AesCtrKat kAesCtrKat = {kAesCtrKatKey, kAesCtrKatCounter, kAesCtrKatPlaintext, "
         "kAesCtrKatCiphertext};\n")

    emit(c_bytes("kAesEcbKatKey", AES_ECB_KEY))
    emit(c_bytes("kAesEcbKatPlaintext", AES_ECB_PLAINTEXT))
    emit(c_bytes("kAesEcbKatCiphertext", aes_ecb(AES_ECB_KEY, AES_ECB_PLAINTEXT)))
    emit("inline constexpr AesEcbKat kAesEcbKat = {kAesEcbKatKey, kAesEcbKatPlaintext, kAesEcbKatCiphertext};\n")

    ciphertext, tag = aes_gcm(AES_GCM_KEY, AES_GCM_IV, AES_GCM_AAD, AES_GCM_PLAINTEXT, AES_GCM_TAG_LENGTH)
    emit(c_bytes("kAesGcmKatKey", AES_GCM_KEY))
    emit(c_bytes("kAesGcmKatIv", AES_GCM_IV))
    emit(c_bytes("kAesGcmKatAad", AES_GCM_AAD))
    emit(c_bytes("kAesGcmKatPlaintext", AES_GCM_PLAINTEXT))
    emit(c_bytes("kAesGcmKatCiphertext", ciphertext))
    emit(c_bytes("kAesGcmKatTag", tag))
    emit("inline constexpr AesGcmKat kAesGcmKat = {kAesGcmKatKey, kAesGcmKatIv, kAesGcmKatAad, "
         "kAesGcmKatPlaintext,\n                                      kAesGcmKatCiphertext, kAesGcmKatTag};\n")

    derived = hashlib.pbkdf2_hmac("sha256", PBKDF2_PASSWORD, PBKDF2_SALT, PBKDF2_ITERATIONS, PBKDF2_LENGTH)
    emit(c_bytes("kPbkdf2KatPassword", PBKDF2_PASSWORD, '"%s"' % PBKDF2_PASSWORD.decode()))
    emit(c_bytes("kPbkdf2KatSalt", PBKDF2_SALT, '"%s"' % PBKDF2_SALT.decode()))
    emit(c_bytes("kPbkdf2KatDerivedKey", derived))
    emit("inline constexpr Pbkdf2KatRow kPbkdf2Kat[] = {\n    {%d, %d, kPbkdf2KatPassword, %d, kPbkdf2KatSalt, %d, "
         "kPbkdf2KatDerivedKey},\n};\n" % (PBKDF2_ITERATIONS, len(PBKDF2_PASSWORD), len(PBKDF2_SALT), PBKDF2_LENGTH))

    key, der = rsa_test_key()
    salt = b"".join(non_random_pool_blocks(2))
    signature = rsa_pss_signature(key, RSA_MESSAGE, salt)
    emit("// Fills the key and the initial block of NonRandomPool.")
    emit("inline constexpr uint8_t kNonRandomPoolFill = 0x%02x;\n" % NON_RANDOM_POOL_FILL)
    emit("// PKCS#8 DER of a %d-bit RSA key (%d bytes), upper-case hex." % (RSA_BITS, len(der)))
    emit(c_text("kRsaPssKatPrivateKeyHex", der.hex().upper()))
    emit(c_text("kRsaPssKatMessage", RSA_MESSAGE.decode()))
    emit("// RSASSA-PSS (SHA-256, MGF1-SHA-256) with the 32-byte salt B1 || B2 of a fresh NonRandomPool.")
    emit(c_text("kRsaPssKatSignatureHex", signature.hex().upper()))
    emit("inline constexpr RsaPssKat kRsaPssKat = {kRsaPssKatPrivateKeyHex, kRsaPssKatMessage, %d, "
         "kRsaPssKatSignatureHex};" % len(RSA_MESSAGE))

    head = ("// The vectors of the power-up known-answer tests. Generated by\n"
            "// tools/selftest_vectors.py, which computes every expected value with\n"
            "// Python's hashlib and hmac and OpenSSL; do not edit by hand.\n"
            "// clang-format off\n"
            "#pragma once\n\n#include <cstdint>\n\n#include \"selftest/self_tests.h\"\n")
    return head + "\n" + "\n".join(out) + "\n// clang-format on\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    group = parser.add_mutually_exclusive_group()
    group.add_argument("--write", action="store_true", help="regenerate " + str(HEADER.relative_to(ROOT)))
    group.add_argument("--check", action="store_true", help="check the header (default)")
    args = parser.parse_args()

    text = render()
    if args.write:
        HEADER.write_text(text)
        print("wrote", HEADER)
        return 0
    current = HEADER.read_text() if HEADER.exists() else ""
    if current == text:
        print("%s matches the independently computed vectors" % HEADER.relative_to(ROOT))
        return 0
    sys.stdout.writelines(difflib.unified_diff(current.splitlines(True), text.splitlines(True),
                                               "compiled " + HEADER.name, "computed " + HEADER.name))
    print("%s differs from the independently computed vectors" % HEADER.relative_to(ROOT))
    return 1


if __name__ == "__main__":
    sys.exit(main())
