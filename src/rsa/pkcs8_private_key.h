// The class of every private key the library imports: Crypto++'s
// InvertibleRSAFunction, with the PKCS#8 attributes field read strictly.
#pragma once

#include <cryptopp/rsa.h>

// Crypto++ keeps the attributes as the bytes it read, so a BER or malformed
// field would be written back as it came. Here the field must be a SET OF
// Attribute (a SEQUENCE of an OID and a SET of values); it is kept as DER,
// so that a save writes DER. Anything else throws BERDecodeErr.
class Pkcs8RsaPrivateKey : public CryptoPP::InvertibleRSAFunction {
public:
    void BERDecodeOptionalAttributes(CryptoPP::BufferedTransformation& bt) override;
};
