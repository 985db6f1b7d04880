// The class of every private key the library imports: Crypto++'s
// InvertibleRSAFunction, with the PKCS#8 attributes field read strictly.
#pragma once

#include <cryptopp/rsa.h>

// Crypto++ keeps the attributes as the bytes it read, so a BER or malformed
// field would be written back as it came. Here the field must be a SET OF
// Attribute (a SEQUENCE of an OID and a SET of values); it is kept in DER
// form as far as its structure goes (definite minimal lengths at every
// depth, constructed strings joined, the two SETs sorted), so that a save
// writes DER. Values are not decoded by type: a non-canonical BOOLEAN or
// INTEGER inside a value, or a SET nested in one, stays as it came.
// Anything that does not parse throws BERDecodeErr.
class Pkcs8RsaPrivateKey : public CryptoPP::InvertibleRSAFunction {
public:
    void BERDecodeOptionalAttributes(CryptoPP::BufferedTransformation& bt) override;
};
