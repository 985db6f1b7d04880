// RSA key import and export against OpenSSL: keys made by OpenSSL load in
// every form, keys saved by the library load in OpenSSL, and the text forms
// are exactly as documented.
#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>

#include "rsa/rsa_test_support.h"
#include "support/failing_allocation.h"
#include "support/hex.h"
#include "support/library_state_guard.h"
#include "support/log_capture.h"
#include "symmetric/secure_byte_buffer.h"

namespace {

constexpr uint32_t kRaw = 0, kHex = 1, kBase64 = 2;

// The text a save with this selector must produce for these DER bytes,
// built independently of the library.
std::string expectedForm(const Bytes& der, uint32_t encoding) {
    if (encoding == kRaw) return std::string(der.begin(), der.end());
    if (encoding == kHex) return toHex(der, true);
    const std::string flat = openSslBase64(der);
    std::string lines;
    for (size_t i = 0; i < flat.size(); i += 72) lines += flat.substr(i, 72) + "\n";
    return lines;
}

using LoadFn = uint32_t (*)(const uint8_t*, uint32_t, uint32_t, cryptoImpl_RsaKey**);
using SaveFn = uint32_t (*)(uint8_t**, uint32_t*, uint32_t, cryptoImpl_RsaKey*);

uint32_t load(LoadFn fn, const std::string& text, uint32_t encoding, KeyHandle& key) {
    return fn(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), encoding, key.out());
}

uint32_t load(LoadFn fn, const Bytes& der, uint32_t encoding, KeyHandle& key) {
    return fn(der.data(), static_cast<uint32_t>(der.size()), encoding, key.out());
}

Bytes saveRaw(SaveFn fn, cryptoImpl_RsaKey* key) {
    LibraryBuffer out;
    EXPECT_EQ(fn(&out.data, &out.length, kRaw, key), CRYPTOIMPL_SUCCESS);
    return out.bytes();
}

// The one log line of a load whose input Crypto++ could not decode.
void expectUndecodableLog(const LogCapture& log) {
    const auto records = log.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].severity, 4);
    EXPECT_EQ(records[0].sourceFile, "TessarineRsa");
    EXPECT_EQ(records[0].message.rfind("CryptoRsa::loadKeyBer threw CryptoPP exception (", 0), 0u)
        << records[0].message;
    EXPECT_EQ(records[0].message.substr(records[0].message.size() - 2), ").");
}

// ASN.1 pieces for the attribute tests, written out by hand: a definite
// length in its shortest form, a long form with one byte more than needed,
// and the indefinite form closed by end-of-contents.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes derLength(size_t length) {
    if (length < 0x80) return {static_cast<uint8_t>(length)};
    Bytes digits;
    for (; length != 0; length >>= 8) digits.insert(digits.begin(), static_cast<uint8_t>(length));
    return Bytes{static_cast<uint8_t>(0x80 | digits.size())} + digits;
}

Bytes tlv(uint8_t tag, const Bytes& content) { return Bytes{tag} + derLength(content.size()) + content; }

Bytes paddedLengthTlv(uint8_t tag, const Bytes& content) {
    Bytes length = derLength(content.size());
    if (length[0] < 0x80)
        length = {0x81, length[0]};
    else
        length = Bytes{static_cast<uint8_t>(length[0] + 1), 0x00} + Bytes(length.begin() + 1, length.end());
    return Bytes{tag} + length + content;
}

Bytes indefiniteTlv(uint8_t tag, const Bytes& content) { return Bytes{tag, 0x80} + content + Bytes{0x00, 0x00}; }

// A PKCS#8 key with an attributes field appended inside its outer SEQUENCE.
Bytes withAttributes(const Bytes& pkcs8, const Bytes& attributes) {
    const size_t header = pkcs8[1] < 0x80 ? 2 : 2 + (pkcs8[1] & 0x7F);
    return tlv(0x30, Bytes(pkcs8.begin() + static_cast<std::ptrdiff_t>(header), pkcs8.end()) + attributes);
}

// OpenSSL's own encoding of a PKCS#8 input it accepts; empty when it
// refuses the input.
Bytes openSslReencodedPkcs8(const Bytes& der) {
    const unsigned char* p = der.data();
    PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(der.size()));
    if (info == nullptr) return {};
    unsigned char* out = nullptr;
    const int length = i2d_PKCS8_PRIV_KEY_INFO(info, &out);
    Bytes encoded = length > 0 ? Bytes(out, out + length) : Bytes{};
    OPENSSL_free(out);
    PKCS8_PRIV_KEY_INFO_free(info);
    return encoded;
}

constexpr uint8_t kAttributesTag = 0xA0, kSequence = 0x30, kSet = 0x31, kOid = 0x06;
// friendlyName (1.2.840.113549.1.9.20) and localKeyID (1.2.840.113549.1.9.21).
const Bytes kFriendlyNameOid = tlv(kOid, fromHex("2a864886f70d010914"));
const Bytes kLocalKeyIdOid = tlv(kOid, fromHex("2a864886f70d010915"));
const Bytes kNameValue = tlv(0x1E, fromHex("006b"));  // BMPString "k"
const Bytes kIdValue = tlv(0x04, fromHex("0102"));    // OCTET STRING
const Bytes kFriendlyName = tlv(kSequence, kFriendlyNameOid + tlv(kSet, kNameValue));
const Bytes kLocalKeyId = tlv(kSequence, kLocalKeyIdOid + tlv(kSet, kIdValue));

// Every OpenSSL-made key, private and public, loads from each form, and
// saving it again in that form gives exactly OpenSSL's DER in that form.
TEST(RsaKeyCodec, OpenSslKeysRoundTripInEveryForm) {
    LogCapture log;
    for (int bits : {1024, 2048, 3072, 4096}) {
        EvpKey openssl = openSslKey(bits);
        const struct {
            const char* kind;
            Bytes der;
            LoadFn load;
            SaveFn save;
        } kinds[] = {
            {"private", openSslPkcs8Der(openssl.get()), cryptoImpl_rsa_loadPrivateKeyBer,
             cryptoImpl_rsa_savePrivateKeyDer},
            {"public", openSslSpkiDer(openssl.get()), cryptoImpl_rsa_loadPublicKeyBer, cryptoImpl_rsa_savePublicKeyDer},
        };
        for (const auto& kind : kinds) {
            for (uint32_t encoding : {kRaw, kHex, kBase64}) {
                SCOPED_TRACE(testing::Message() << bits << " bits, " << kind.kind << ", encoding " << encoding);
                const std::string form = expectedForm(kind.der, encoding);
                KeyHandle key;
                ASSERT_EQ(load(kind.load, form, encoding, key), CRYPTOIMPL_SUCCESS);
                LibraryBuffer out;
                ASSERT_EQ(kind.save(&out.data, &out.length, encoding, key.get()), CRYPTOIMPL_SUCCESS);
                EXPECT_EQ(out.text(), form);
            }
        }
    }
    EXPECT_EQ(log.count(), 0u);
}

TEST(RsaKeyCodec, SavedKeysLoadInOpenSsl) {
    ImportedPair pair = importOpenSslPair(2048);
    for (uint32_t encoding : {kRaw, kHex, kBase64}) {
        SCOPED_TRACE(encoding);
        LibraryBuffer priv, pub;
        ASSERT_EQ(cryptoImpl_rsa_savePrivateKeyDer(&priv.data, &priv.length, encoding, pair.privateKey.get()), 0u);
        ASSERT_EQ(cryptoImpl_rsa_savePublicKeyDer(&pub.data, &pub.length, encoding, pair.publicKey.get()), 0u);
        auto decode = [encoding](const LibraryBuffer& b) {
            if (encoding == kRaw) return b.bytes();
            if (encoding == kHex) return fromHex(b.text());
            return openSslFromBase64(b.text());
        };
        EvpKey privateBack = openSslFromPkcs8Der(decode(priv));
        EvpKey publicBack = openSslFromSpkiDer(decode(pub));
        ASSERT_TRUE(privateBack && publicBack);
        EXPECT_EQ(EVP_PKEY_eq(privateBack.get(), pair.openssl.get()), 1);
        EXPECT_EQ(EVP_PKEY_eq(publicBack.get(), pair.openssl.get()), 1);
    }
}

TEST(RsaKeyCodec, TextFormsHaveTheDocumentedShape) {
    // The 1024-bit public key is 162 DER bytes: 216 Base64 characters,
    // exactly three full lines.
    for (int bits : {1024, 2048}) {
        ImportedPair pair = importOpenSslPair(bits);
        for (cryptoImpl_RsaKey* key : {pair.privateKey.get(), pair.publicKey.get()}) {
            const Bytes der = saveRaw(cryptoImpl_rsa_savePrivateKeyDer, key);
            LibraryBuffer hex, b64;
            ASSERT_EQ(cryptoImpl_rsa_savePrivateKeyDer(&hex.data, &hex.length, kHex, key), 0u);
            ASSERT_EQ(cryptoImpl_rsa_savePrivateKeyDer(&b64.data, &b64.length, kBase64, key), 0u);
            const std::string h = hex.text(), b = b64.text();
            EXPECT_EQ(h.size(), 2 * der.size());
            EXPECT_EQ(h.find_first_not_of("0123456789ABCDEF"), std::string::npos);
            const size_t chars = 4 * ((der.size() + 2) / 3), lines = (chars + 71) / 72;
            EXPECT_EQ(b.size(), chars + lines);
            EXPECT_EQ(b.back(), '\n');
            EXPECT_NE(b[b.size() - 2], '\n');
            EXPECT_EQ(static_cast<size_t>(std::count(b.begin(), b.end(), '\n')), lines);
            for (size_t line = 0; line + 1 < lines; ++line) EXPECT_EQ(b[line * 73 + 72], '\n');
            EXPECT_EQ(b.find('\r'), std::string::npos);
            if (bits == 1024 && key == pair.publicKey.get()) {
                EXPECT_EQ(chars, 216u);
            }
        }
    }
}

TEST(RsaKeyCodec, DecodersSkipCharactersOutsideTheirAlphabet) {
    EvpKey openssl = openSslKey(2048);
    const Bytes spki = openSslSpkiDer(openssl.get());
    std::string lowerSpaced, colons;
    const std::string hex = toHex(spki);
    for (size_t i = 0; i < hex.size(); i += 2) {
        lowerSpaced += hex.substr(i, 2) + (i % 32 == 30 ? "\r\n" : " ");
        colons += toHex(Bytes{spki[i / 2]}, true) + ":";
    }
    std::string crlfBase64;
    const std::string flat = openSslBase64(spki);
    for (size_t i = 0; i < flat.size(); i += 64) crlfBase64 += flat.substr(i, 64) + "\r\n";
    const struct {
        const char* name;
        std::string text;
        uint32_t encoding;
    } cases[] = {
        {"lower-case hex with spaces and CRLF", lowerSpaced, kHex},
        {"hex with colons", colons, kHex},
        {"Base64 on one line", flat, kBase64},
        {"Base64 in CRLF lines of 64", crlfBase64, kBase64},
        {"Base64 with spaces", " " + flat.substr(0, 10) + " \t" + flat.substr(10) + " ", kBase64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyHandle key;
        ASSERT_EQ(load(cryptoImpl_rsa_loadPublicKeyBer, c.text, c.encoding, key), CRYPTOIMPL_SUCCESS);
        EXPECT_EQ(saveRaw(cryptoImpl_rsa_savePublicKeyDer, key.get()), spki);
    }
}

TEST(RsaKeyCodec, InputOfTheWrongKindIsACryptoPPException) {
    EvpKey openssl = openSslKey(2048);
    const Bytes pkcs8 = openSslPkcs8Der(openssl.get()), spki = openSslSpkiDer(openssl.get());
    std::string urlSafe = openSslBase64(spki);
    ASSERT_NE(urlSafe.find_first_of("+/"), std::string::npos);
    std::replace(urlSafe.begin(), urlSafe.end(), '+', '-');
    std::replace(urlSafe.begin(), urlSafe.end(), '/', '_');
    Bytes truncated(spki.begin(), spki.begin() + spki.size() / 2);
    const struct {
        const char* name;
        LoadFn fn;
        std::string input;
        uint32_t encoding;
    } cases[] = {
        {"public key to the private load", cryptoImpl_rsa_loadPrivateKeyBer, std::string(spki.begin(), spki.end()),
         kRaw},
        {"private key to the public load", cryptoImpl_rsa_loadPublicKeyBer, std::string(pkcs8.begin(), pkcs8.end()),
         kRaw},
        {"raw DER given as hex", cryptoImpl_rsa_loadPublicKeyBer, std::string(spki.begin(), spki.end()), kHex},
        {"URL-safe Base64", cryptoImpl_rsa_loadPublicKeyBer, urlSafe, kBase64},
        {"truncated DER", cryptoImpl_rsa_loadPublicKeyBer, std::string(truncated.begin(), truncated.end()), kRaw},
        {"text", cryptoImpl_rsa_loadPrivateKeyBer, "not a key", kRaw},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        KeyHandle key;
        EXPECT_EQ(load(c.fn, c.input, c.encoding, key), CRYPTOIMPL_ERROR_GENERAL);
        EXPECT_EQ(key.get(), nullptr);
        expectUndecodableLog(log);
    }
}

// Attributes already in DER are kept exactly; OpenSSL reads the saved key
// and encodes it to the same bytes.
TEST(RsaKeyCodec, DerAttributesRoundTripByteForByte) {
    EvpKey openssl = openSslKey(2048);
    const Bytes pkcs8 = openSslPkcs8Der(openssl.get());
    const struct {
        const char* name;
        Bytes attributes;
    } cases[] = {
        {"empty set", tlv(kAttributesTag, {})},
        {"one attribute", tlv(kAttributesTag, kFriendlyName)},
        {"two attributes in order", tlv(kAttributesTag, kFriendlyName + kLocalKeyId)},
        {"attribute without values", tlv(kAttributesTag, tlv(kSequence, kFriendlyNameOid + tlv(kSet, {})))},
        {"two values in order and a structured one",
         tlv(kAttributesTag,
             tlv(kSequence, kLocalKeyIdOid + tlv(kSet, tlv(0x04, {0x01}) + tlv(0x04, {0x02}) +
                                                           tlv(kSequence, tlv(0x02, {0x05}) + tlv(0xA1, kIdValue)))))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes input = withAttributes(pkcs8, c.attributes);
        ASSERT_EQ(openSslReencodedPkcs8(input), input);
        LogCapture log;
        KeyHandle key;
        ASSERT_EQ(load(cryptoImpl_rsa_loadPrivateKeyBer, input, kRaw, key), CRYPTOIMPL_SUCCESS);
        const Bytes saved = saveRaw(cryptoImpl_rsa_savePrivateKeyDer, key.get());
        EXPECT_EQ(toHex(saved), toHex(input));
        EvpKey back = openSslFromPkcs8Der(saved);
        ASSERT_TRUE(back);
        EXPECT_EQ(EVP_PKEY_eq(back.get(), openssl.get()), 1);
        EXPECT_EQ(log.count(), 0u);
    }
}

// Attributes in BER load, and the save writes their DER form: shortest
// definite lengths, primitive strings, SET OF members in ascending order.
TEST(RsaKeyCodec, BerAttributesAreSavedAsDer) {
    EvpKey openssl = openSslKey(2048);
    const Bytes pkcs8 = openSslPkcs8Der(openssl.get());
    const Bytes friendlyNameBody = kFriendlyNameOid + tlv(kSet, kNameValue);
    const Bytes oneAttribute = tlv(kAttributesTag, kFriendlyName);
    const struct {
        const char* name;
        Bytes ber;
        Bytes der;
        // OpenSSL keeps a structured value as it read it, so its own
        // encoding is only a reference for the other cases.
        bool openSslNormalises;
    } cases[] = {
        {"long-form attribute length", tlv(kAttributesTag, paddedLengthTlv(kSequence, friendlyNameBody)), oneAttribute,
         true},
        {"long-form attributes length", paddedLengthTlv(kAttributesTag, kFriendlyName), oneAttribute, true},
        {"indefinite attributes", indefiniteTlv(kAttributesTag, kFriendlyName), oneAttribute, true},
        {"indefinite attribute", tlv(kAttributesTag, indefiniteTlv(kSequence, friendlyNameBody)), oneAttribute, true},
        {"indefinite value set",
         tlv(kAttributesTag, tlv(kSequence, kFriendlyNameOid + indefiniteTlv(kSet, kNameValue))), oneAttribute, true},
        {"long-form value length",
         tlv(kAttributesTag, tlv(kSequence, kFriendlyNameOid + tlv(kSet, paddedLengthTlv(0x1E, fromHex("006b"))))),
         oneAttribute, true},
        {"constructed OCTET STRING value",
         tlv(kAttributesTag,
             tlv(kSequence, kLocalKeyIdOid + tlv(kSet, indefiniteTlv(0x24, tlv(0x04, {0x01}) + tlv(0x04, {0x02}))))),
         tlv(kAttributesTag, kLocalKeyId), true},
        {"attributes out of order", tlv(kAttributesTag, kLocalKeyId + kFriendlyName),
         tlv(kAttributesTag, kFriendlyName + kLocalKeyId), true},
        {"values out of order",
         tlv(kAttributesTag, tlv(kSequence, kLocalKeyIdOid + tlv(kSet, tlv(0x04, {0x02}) + tlv(0x04, {0x01})))),
         tlv(kAttributesTag, tlv(kSequence, kLocalKeyIdOid + tlv(kSet, tlv(0x04, {0x01}) + tlv(0x04, {0x02})))), true},
        {"indefinite structured value",
         tlv(kAttributesTag,
             tlv(kSequence, kLocalKeyIdOid + tlv(kSet, indefiniteTlv(kSequence, paddedLengthTlv(0x02, {0x05}))))),
         tlv(kAttributesTag, tlv(kSequence, kLocalKeyIdOid + tlv(kSet, tlv(kSequence, tlv(0x02, {0x05}))))), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes input = withAttributes(pkcs8, c.ber), expected = withAttributes(pkcs8, c.der);
        ASSERT_NE(input, expected);
        ASSERT_EQ(openSslReencodedPkcs8(expected), expected);
        if (c.openSslNormalises) {
            EXPECT_EQ(toHex(openSslReencodedPkcs8(input)), toHex(expected));
        }
        LogCapture log;
        KeyHandle key;
        ASSERT_EQ(load(cryptoImpl_rsa_loadPrivateKeyBer, input, kRaw, key), CRYPTOIMPL_SUCCESS);
        EXPECT_EQ(toHex(saveRaw(cryptoImpl_rsa_savePrivateKeyDer, key.get())), toHex(expected));
        EXPECT_EQ(log.count(), 0u);
    }
}

// An attributes field that is not a SET OF Attribute is refused like any
// other undecodable key, and OpenSSL refuses the same input.
TEST(RsaKeyCodec, MalformedAttributesAreRefused) {
    EvpKey openssl = openSslKey(2048);
    const Bytes pkcs8 = openSslPkcs8Der(openssl.get());
    auto attribute = [](const Bytes& values) { return tlv(kAttributesTag, tlv(kSequence, kFriendlyNameOid + values)); };
    Bytes deep = kNameValue;
    for (int level = 0; level < 200; ++level) deep = indefiniteTlv(kSequence, deep);
    const struct {
        const char* name;
        Bytes attributes;
        bool openSslRefuses;
    } cases[] = {
        {"BOOLEAN content", fromHex("a003010203"), true},
        {"empty SEQUENCE as an attribute", tlv(kAttributesTag, tlv(kSequence, {})), true},
        {"attribute without its value set", tlv(kAttributesTag, tlv(kSequence, kFriendlyNameOid)), true},
        {"values in a SEQUENCE", attribute(tlv(kSequence, kNameValue)), true},
        {"element after the value set", attribute(tlv(kSet, kNameValue) + tlv(0x05, {})), true},
        {"attribute type not an OID", tlv(kAttributesTag, tlv(kSequence, tlv(0x04, {0x2a}) + tlv(kSet, {}))), true},
        {"empty OID", tlv(kAttributesTag, tlv(kSequence, tlv(kOid, {}) + tlv(kSet, {}))), true},
        {"OID ending inside a subidentifier",
         tlv(kAttributesTag, tlv(kSequence, tlv(kOid, {0x2a, 0x86}) + tlv(kSet, {}))), true},
        {"OID with a padded subidentifier",
         tlv(kAttributesTag, tlv(kSequence, tlv(kOid, {0x2a, 0x80, 0x01}) + tlv(kSet, {}))), true},
        {"value set without end-of-contents",
         tlv(kAttributesTag, tlv(kSequence, kFriendlyNameOid + Bytes{kSet, 0x80} + kNameValue)), true},
        {"primitive value of indefinite length", attribute(tlv(kSet, indefiniteTlv(0x04, {}))), true},
        {"end-of-contents as a value", attribute(tlv(kSet, {0x00, 0x00})), true},
        {"value longer than its set", attribute(tlv(kSet, {0x04, 0x05, 0x01})), true},
        {"attributes under tag [1]", tlv(0xA1, kFriendlyName), true},
        {"primitive attributes tag", tlv(0x80, {}), false},
        {"a value nested 200 deep", attribute(tlv(kSet, deep)), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes input = withAttributes(pkcs8, c.attributes);
        if (c.openSslRefuses) {
            EXPECT_FALSE(openSslFromPkcs8Der(input));
        }
        LogCapture log;
        KeyHandle key;
        EXPECT_EQ(load(cryptoImpl_rsa_loadPrivateKeyBer, input, kRaw, key), CRYPTOIMPL_ERROR_GENERAL);
        EXPECT_EQ(key.get(), nullptr);
        expectUndecodableLog(log);
    }
}

// Keys that decode but are not consistent: an even modulus, a wrong CRT
// coefficient.
TEST(RsaKeyCodec, KeysThatFailValidationAnswer50007) {
    EvpKey openssl = openSslKey(2048);
    Bytes spki = openSslSpkiDer(openssl.get()), pkcs8 = openSslPkcs8Der(openssl.get());
    // Both end in "02 03 01 00 01" (e = 65537) and a final INTEGER.
    ASSERT_EQ(toHex(Bytes(spki.end() - 5, spki.end())), "0203010001");
    spki[spki.size() - 6] &= 0xFE;
    pkcs8.back() ^= 0x01;
    LogCapture log;
    KeyHandle publicKey, privateKey;
    EXPECT_EQ(load(cryptoImpl_rsa_loadPublicKeyBer, spki, kRaw, publicKey), CRYPTOIMPL_ERROR_KEY_VALIDATION);
    EXPECT_EQ(load(cryptoImpl_rsa_loadPrivateKeyBer, pkcs8, kRaw, privateKey), CRYPTOIMPL_ERROR_KEY_VALIDATION);
    EXPECT_EQ(publicKey.get(), nullptr);
    EXPECT_EQ(privateKey.get(), nullptr);
    EXPECT_EQ(log.count(), 0u);
}

// The public save writes only the public part of a private key handle; the
// private save writes each handle in its own form.
TEST(RsaKeyCodec, WhatEachSaveWritesForEachKindOfHandle) {
    ImportedPair pair = importOpenSslPair(2048);
    const Bytes pkcs8 = openSslPkcs8Der(pair.openssl.get()), spki = openSslSpkiDer(pair.openssl.get());
    EXPECT_EQ(saveRaw(cryptoImpl_rsa_savePublicKeyDer, pair.privateKey.get()), spki);
    EXPECT_EQ(saveRaw(cryptoImpl_rsa_savePublicKeyDer, pair.publicKey.get()), spki);
    EXPECT_EQ(saveRaw(cryptoImpl_rsa_savePrivateKeyDer, pair.privateKey.get()), pkcs8);
    EXPECT_EQ(saveRaw(cryptoImpl_rsa_savePrivateKeyDer, pair.publicKey.get()), spki);
}

TEST(RsaKeyCodec, UnknownSelectorsAreRefusedWithoutSideEffects) {
    ImportedPair pair = importOpenSslPair(1024);
    const Bytes spki = openSslSpkiDer(pair.openssl.get());
    LogCapture log;
    for (uint32_t encoding : {3u, 4u, 0xFFFFFFFFu}) {
        cryptoImpl_RsaKey* const sentinel = reinterpret_cast<cryptoImpl_RsaKey*>(0x1234);
        cryptoImpl_RsaKey* key = sentinel;
        EXPECT_EQ(cryptoImpl_rsa_loadPublicKeyBer(spki.data(), static_cast<uint32_t>(spki.size()), encoding, &key),
                  CRYPTOIMPL_ERROR_GENERAL);
        EXPECT_EQ(cryptoImpl_rsa_loadPrivateKeyBer(spki.data(), static_cast<uint32_t>(spki.size()), encoding, &key),
                  CRYPTOIMPL_ERROR_GENERAL);
        EXPECT_EQ(key, sentinel);
        for (SaveFn save : {cryptoImpl_rsa_savePrivateKeyDer, cryptoImpl_rsa_savePublicKeyDer}) {
            uint8_t* out = reinterpret_cast<uint8_t*>(0x5678);
            uint32_t length = 77;
            EXPECT_EQ(save(&out, &length, encoding, pair.privateKey.get()), CRYPTOIMPL_ERROR_GENERAL);
            EXPECT_EQ(out, reinterpret_cast<uint8_t*>(0x5678));
            EXPECT_EQ(length, 77u);
        }
    }
    EXPECT_EQ(log.count(), 0u);
}

TEST(RsaKeyCodec, ArgumentChecksInOrder) {
    ImportedPair pair = importOpenSslPair(1024);
    const uint8_t data[1] = {0x30};
    cryptoImpl_RsaKey* key = nullptr;
    uint8_t* out = nullptr;
    uint32_t length = 0;
    LogCapture log;
    for (LoadFn fn : {cryptoImpl_rsa_loadPrivateKeyBer, cryptoImpl_rsa_loadPublicKeyBer}) {
        EXPECT_EQ(fn(nullptr, 0, kRaw, &key), CRYPTOIMPL_ERROR_NULL_POINTER);
        EXPECT_EQ(fn(data, 0, kRaw, nullptr), CRYPTOIMPL_ERROR_NULL_POINTER);
        EXPECT_EQ(fn(data, 0, 7, &key), CRYPTOIMPL_ERROR_INVALID_INPUT);
    }
    for (SaveFn fn : {cryptoImpl_rsa_savePrivateKeyDer, cryptoImpl_rsa_savePublicKeyDer}) {
        EXPECT_EQ(fn(nullptr, &length, 7, pair.publicKey.get()), CRYPTOIMPL_ERROR_NULL_POINTER);
        EXPECT_EQ(fn(&out, nullptr, 7, pair.publicKey.get()), CRYPTOIMPL_ERROR_NULL_POINTER);
        EXPECT_EQ(fn(&out, &length, 7, nullptr), CRYPTOIMPL_ERROR_NULL_POINTER);
    }
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(log.count(), 0u);
}

TEST(RsaKeyCodec, SaveBufferThatCannotBeAllocated) {
    ImportedPair pair = importOpenSslPair(1024);
    const size_t spkiLength = openSslSpkiDer(pair.openssl.get()).size();
    LogCapture log;
    uint8_t* out = reinterpret_cast<uint8_t*>(0x5678);
    uint32_t length = 0;
    const uint32_t status = [&] {
        ScopedFailingAllocation noMemory;
        return cryptoImpl_rsa_savePublicKeyDer(&out, &length, kBase64, pair.publicKey.get());
    }();
    EXPECT_EQ(status, CRYPTOIMPL_ERROR_ALLOCATION);
    EXPECT_EQ(out, nullptr);
    const size_t chars = 4 * ((spkiLength + 2) / 3);
    EXPECT_EQ(length, chars + (chars + 71) / 72);
    EXPECT_EQ(log.count(), 0u);
}

}  // namespace
