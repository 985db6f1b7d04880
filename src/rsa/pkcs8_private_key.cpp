// Strict reading of the PKCS#8 attributes field and its DER form.
#include "rsa/pkcs8_private_key.h"

#include <cryptopp/asn.h>
#include <cryptopp/filters.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using CryptoPP::BERDecodeError;
using CryptoPP::BERGeneralDecoder;
using CryptoPP::BufferedTransformation;
using CryptoPP::byte;

constexpr byte kAttributesTag = CryptoPP::CONTEXT_SPECIFIC | CryptoPP::CONSTRUCTED;  // [0] IMPLICIT SET OF
constexpr byte kSequenceTag = CryptoPP::SEQUENCE | CryptoPP::CONSTRUCTED;
constexpr byte kSetTag = CryptoPP::SET | CryptoPP::CONSTRUCTED;
constexpr byte kTagNumberMask = 0x1F, kClassMask = 0xC0;

// Values nested deeper are refused, so that a crafted key cannot exhaust
// the stack.
constexpr int kMaxNesting = 32;

std::string derElement(byte tag, const std::string& content) {
    std::string out(1, static_cast<char>(tag));
    CryptoPP::StringSink sink(out);
    CryptoPP::DERLengthEncode(sink, content.size());
    return out + content;
}

// The members of a SET OF in DER order: ascending by encoding.
std::string derSetOfContent(std::vector<std::string> members) {
    std::sort(members.begin(), members.end());
    std::string content;
    for (const std::string& member : members) content += member;
    return content;
}

// The content of a primitive element; MessageEnd refuses a length that
// runs past the enclosing element.
std::string primitiveContent(BERGeneralDecoder& element) {
    std::string content;
    CryptoPP::StringSink sink(content);
    element.TransferTo(sink, element.RemainingLength());
    element.MessageEnd();
    return content;
}

// Universal types that BER may also encode in constructed form, as
// segments of the primitive form.
bool isStringType(byte number) {
    return number == CryptoPP::BIT_STRING || number == CryptoPP::OCTET_STRING ||
           number == CryptoPP::OBJECT_DESCRIPTOR || number == CryptoPP::UTF8_STRING ||
           (number >= CryptoPP::NUMERIC_STRING && number <= CryptoPP::BMP_STRING && number != 0x1D);
}

// The segments of a constructed string joined into the content of its
// primitive form. A BIT STRING segment starts with its count of unused
// bits, which only the last segment may have.
void joinSegments(BERGeneralDecoder& string, byte number, std::string& content, byte& unusedBits, int depth) {
    if (depth > kMaxNesting) BERDecodeError();
    while (!string.EndReached()) {
        const byte tag = string.PeekByte();
        BERGeneralDecoder segment(string, tag);
        if (tag == number) {
            std::string part = primitiveContent(segment);
            if (number == CryptoPP::BIT_STRING) {
                if (unusedBits != 0 || part.empty() || static_cast<byte>(part[0]) > 7) BERDecodeError();
                unusedBits = static_cast<byte>(part[0]);
                if (unusedBits != 0 && part.size() == 1) BERDecodeError();
                part.erase(0, 1);
            }
            content += part;
        } else if (tag == (number | CryptoPP::CONSTRUCTED)) {
            joinSegments(segment, number, content, unusedBits, depth + 1);
            segment.MessageEnd();
        } else {
            BERDecodeError();
        }
    }
}

// Any element as DER: definite lengths in their shortest form throughout,
// constructed strings in primitive form.
std::string derOfElement(BufferedTransformation& source, int depth) {
    if (depth > kMaxNesting) BERDecodeError();
    byte tag = 0;
    if (source.Peek(tag) != 1) BERDecodeError();
    // Tag 0 is end-of-contents; tag numbers of more than one byte are not
    // read by BERGeneralDecoder.
    const byte number = tag & kTagNumberMask;
    const bool universal = (tag & kClassMask) == CryptoPP::UNIVERSAL;
    if (tag == 0 || number == kTagNumberMask) BERDecodeError();
    BERGeneralDecoder element(source, tag);
    if (!(tag & CryptoPP::CONSTRUCTED)) {
        if (universal && (number == CryptoPP::SEQUENCE || number == CryptoPP::SET)) BERDecodeError();
        return derElement(tag, primitiveContent(element));
    }
    std::string content;
    if (universal && isStringType(number)) {
        byte unusedBits = 0;
        joinSegments(element, number, content, unusedBits, depth + 1);
        element.MessageEnd();
        if (number == CryptoPP::BIT_STRING) content.insert(0, 1, static_cast<char>(unusedBits));
        return derElement(number, content);
    }
    while (!element.EndReached()) content += derOfElement(element, depth + 1);
    element.MessageEnd();
    return derElement(tag, content);
}

// An OID's content: not empty, and every subidentifier in its shortest
// form and complete.
void checkOidContent(const std::string& content) {
    if (content.empty() || (static_cast<byte>(content.back()) & 0x80)) BERDecodeError();
    bool subidentifierStart = true;
    for (char c : content) {
        const auto b = static_cast<byte>(c);
        if (subidentifierStart && b == 0x80) BERDecodeError();
        subidentifierStart = !(b & 0x80);
    }
}

// Attribute ::= SEQUENCE { type OBJECT IDENTIFIER, values SET OF ANY }
std::string derOfAttribute(BufferedTransformation& source) {
    CryptoPP::BERSequenceDecoder attribute(source);
    BERGeneralDecoder typeElement(attribute, CryptoPP::OBJECT_IDENTIFIER);
    const std::string type = primitiveContent(typeElement);
    checkOidContent(type);
    CryptoPP::BERSetDecoder values(attribute);
    std::vector<std::string> members;
    while (!values.EndReached()) members.push_back(derOfElement(values, 1));
    values.MessageEnd();
    attribute.MessageEnd();
    return derElement(kSequenceTag, derElement(CryptoPP::OBJECT_IDENTIFIER, type) +
                                        derElement(kSetTag, derSetOfContent(std::move(members))));
}

}  // namespace

void Pkcs8RsaPrivateKey::BERDecodeOptionalAttributes(BufferedTransformation& bt) {
    BERGeneralDecoder attributes(bt, kAttributesTag);
    std::vector<std::string> members;
    while (!attributes.EndReached()) members.push_back(derOfAttribute(attributes));
    attributes.MessageEnd();
    const std::string der = derElement(kAttributesTag, derSetOfContent(std::move(members)));
    m_optionalAttributes.Clear();
    m_optionalAttributes.Put(reinterpret_cast<const byte*>(der.data()), der.size());
}
