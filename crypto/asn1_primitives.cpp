/*
 * Encodes, decodes and prints the content octets of the ASN.1 primitive types: booleans, small
 * integers, null, bit strings, byte strings and object identifiers. Each type supplies
 * GetContentLength, EncodeContent, DecodeContent and PrintContent. EncodeContent writes exactly
 * GetContentLength bytes and returns the position after them. DecodeContent returns the position
 * after the content, or nullptr with an error recorded. Bit strings and byte strings either own a
 * copy of their bytes or borrow the caller's; decoding always borrows, so the input buffer must
 * outlive the decoded object.
 */
#include "asn1.h"

#include "asn1_private.h"

#include "CofferText.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace ASN1 {

using detail::copyBytes;

// ---- Boolean ----

Boolean::Boolean(bool value) : Object(0x01), mValue(value) {}

uint32_t Boolean::GetContentLength() const { return 1; }

// Any true value encodes as 0xFF and false as 0x00.
uint8_t *Boolean::EncodeContent(uint8_t *out) const
{
    *out++ = mValue ? 0xFF : 0x00;
    return out;
}

const uint8_t *Boolean::DecodeContent(const uint8_t *, int, const uint8_t *content, uint32_t contentLength,
                                      ErrorList *)
{
    // Any non-zero byte reads as true, so a decoded 0x01 becomes true and re-encodes as 0xFF.
    mValue = content[0] != 0;
    return content + contentLength;
}

void Boolean::PrintContent(const Columns &, FILE *file) const
{
    // When mContent holds bytes, its first one is shown as it stands, so a true decoded from 01
    // prints 01 rather than ff; otherwise the byte EncodeContent would write is shown.
    const unsigned byte = mContent && mContentLength > 0 ? mContent[0] : (mValue ? 0xFF : 0x00);
    std::fprintf(file, ":%02x (%s)\n", byte, mValue ? "true" : "false");
}

// ---- Integer ----

Integer::Integer(int32_t value) : Object(0x02), mValue(value) {}

// Returns the fewest two's-complement bytes that keep the sign bit. 127 needs 1 byte, 128 needs 2
// (00 80) and -129 needs 2 (ff 7f). Anything outside the signed 24-bit range takes all 4.
uint32_t Integer::GetContentLength() const
{
    if (mValue >= -128 && mValue <= 127)
        return 1;
    if (mValue >= -32768 && mValue <= 32767)
        return 2;
    if (mValue >= -8388608 && mValue <= 8388607)
        return 3;
    return 4;
}

uint8_t *Integer::EncodeContent(uint8_t *out) const
{
    const uint32_t n = GetContentLength();
    const auto value = uint32_t(mValue);
    // Writes the low n bytes big-endian; for 200, n is 2 and the bytes are 00 c8.
    for (uint32_t i = n; i > 0; --i)
        *out++ = uint8_t(value >> (8 * (i - 1)));
    return out;
}

const uint8_t *Integer::DecodeContent(const uint8_t *, int, const uint8_t *content, uint32_t contentLength,
                                      ErrorList *)
{
    // Longer integers (serial numbers, moduli) are kept only as bytes.
    if (contentLength <= 4) {
        // Starting from all ones when the top bit is set makes the shifts sign-extend: ff 38 gives
        // 0xFFFFFF38, which is -200.
        uint32_t value = (content[0] & 0x80) ? 0xFFFFFFFFu : 0u;
        for (uint32_t i = 0; i < contentLength; ++i)
            value = (value << 8) | content[i];
        mValue = int32_t(value);
    } else {
        // For such contents the decimal printed beside the hex by PrintContent is 0.
        mValue = 0;
    }
    return content + contentLength;
}

void Integer::PrintContent(const Columns &, FILE *file) const
{
    std::fputc(':', file);
    // Prefers the bytes held in mContent, which may be longer than 4; otherwise it re-encodes
    // mValue into a scratch buffer.
    if (mContent) {
        for (uint32_t i = 0; i < mContentLength; ++i)
            std::fprintf(file, "%02x", mContent[i]);
    } else {
        std::vector<uint8_t> bytes(GetContentLength());
        EncodeContent(bytes.data());
        for (uint8_t b : bytes)
            std::fprintf(file, "%02x", b);
    }
    std::fprintf(file, " (%d)\n", mValue);
}

// ---- NullObject ----

NullObject::NullObject() : Object(0x05) {}

const uint8_t *NullObject::DecodeContent(const uint8_t *, int, const uint8_t *content, uint32_t contentLength,
                                         ErrorList *)
{
    // Null has no content; whatever length is given is skipped over.
    return content + contentLength;
}

void NullObject::PrintContent(const Columns &, FILE *file) const
{
    std::fputc('\n', file);
}

// ---- BitString ----

BitString::BitString() : Object(0x03) {}

BitString::BitString(const uint8_t *data, uint32_t bitSize, bool copy) : Object(0x03)
{
    SetValue(data, bitSize, copy);
}

BitString::~BitString()
{
    Clear();
}

// Releases any owned old bytes first. With copy, the (bitSize + 7) / 8 bytes are duplicated and
// later freed by Clear; otherwise data is borrowed and must outlive this object. Null data or zero
// bits leaves the string empty.
void BitString::SetValue(const uint8_t *data, uint32_t bitSize, bool copy)
{
    Clear();
    if (!data || bitSize == 0)
        return;
    const uint32_t bytes = (bitSize + 7) / 8;
    mData = copy ? copyBytes(data, bytes) : data;
    mOwned = copy;
    mBitSize = bitSize;
}

void BitString::Clear()
{
    if (mOwned)
        delete[] mData;
    mData = nullptr;
    mBitSize = 0;
    mOwned = false;
}

uint32_t BitString::GetContentLength() const
{
    if (mBitSize == 0)
        return 0;
    // One leading byte for the unused-bit count plus the bytes holding the bits, so 10 bits take 1
    // + 2 = 3. An empty string has no content at all, not even the count byte.
    return 1 + (mBitSize + 7) / 8;
}

uint8_t *BitString::EncodeContent(uint8_t *out) const
{
    if (mBitSize == 0)
        return out;
    *out++ = uint8_t((8 - mBitSize % 8) % 8);
    // The count byte written just before is the padding in the last byte. For 10 bits, (8 - 2) % 8
    // = 6 are unused; a whole number of bytes gives 0.
    const uint32_t bytes = (mBitSize + 7) / 8;
    std::memcpy(out, mData, bytes);
    return out + bytes;
}

const uint8_t *BitString::DecodeContent(const uint8_t *, int, const uint8_t *content, uint32_t contentLength,
                                        ErrorList *errors)
{
    // Clear drops any owned bytes, since the decoded value will point into content instead.
    Clear();
    if (content[0] > 7) {
        ASN1_ERROR("DecodeContent", "unused bit count must be <= 7");
        return nullptr;
    }
    // A content of just the count byte leaves the string empty.
    if (contentLength > 1) {
        // Bit counts are 32-bit: a content of 512 MiB or more would not fit.
        if (contentLength - 1 > 0xFFFFFFFFu / 8) {
            ASN1_ERROR("DecodeContent", "bit string is too large");
            return nullptr;
        }
        // Three content bytes with a count of 6 give (3 - 1) * 8 - 6 = 10 bits. mData then borrows
        // the input past the count byte.
        mBitSize = (contentLength - 1) * 8 - content[0];
        mData = content + 1;
        if (mBitSize == 0)
            mData = nullptr;
    }
    return content + contentLength;
}

void BitString::PrintContent(const Columns &widths, FILE *file) const
{
    std::fputc('\n', file);
    // Shows the bytes as received when they are held; otherwise it shows the re-encoded content,
    // count byte included.
    if (mContent) {
        PrintRawBytes(widths, file);
    } else {
        std::vector<uint8_t> bytes(GetContentLength());
        EncodeContent(bytes.data());
        PrintHexDump(widths, bytes.data(), uint32_t(bytes.size()), file);
    }
}

// ---- BinaryObject, OctetString, UnknownObject ----

BinaryObject::BinaryObject(uint8_t type) : Object(type) {}

BinaryObject::BinaryObject(uint8_t type, const uint8_t *data, uint32_t size, bool copy) : Object(type)
{
    SetValue(data, size, copy);
}

BinaryObject::~BinaryObject()
{
    Clear();
}

// Follows the same ownership rule as BitString::SetValue: copy duplicates size bytes, which Clear
// frees; otherwise data is borrowed.
void BinaryObject::SetValue(const uint8_t *data, uint32_t size, bool copy)
{
    Clear();
    if (!data || size == 0)
        return;
    mData = copy ? copyBytes(data, size) : data;
    mOwned = copy;
    mSize = size;
}

void BinaryObject::Clear()
{
    if (mOwned)
        delete[] mData;
    mData = nullptr;
    mSize = 0;
    mOwned = false;
}

uint8_t *BinaryObject::EncodeContent(uint8_t *out) const
{
    if (mSize > 0)
        std::memcpy(out, mData, mSize);
    return out + mSize;
}

const uint8_t *BinaryObject::DecodeContent(const uint8_t *, int, const uint8_t *content, uint32_t contentLength,
                                           ErrorList *)
{
    // Borrows the input, so the buffer must outlive the object; a zero length leaves it empty.
    SetValue(content, contentLength, false);
    return content + contentLength;
}

void BinaryObject::PrintContent(const Columns &widths, FILE *file) const
{
    std::fputc('\n', file);
    PrintHexDump(widths, mData, mSize, file);
}

OctetString::OctetString() : BinaryObject(0x04) {}
OctetString::OctetString(const uint8_t *data, uint32_t size, bool copy) : BinaryObject(0x04, data, size, copy) {}

UnknownObject::UnknownObject(uint8_t type) : BinaryObject(type) {}
UnknownObject::UnknownObject(uint8_t type, const uint8_t *data, uint32_t size, bool copy)
    : BinaryObject(type, data, size, copy)
{
}

// ---- ObjectID ----

namespace {

// The arcs of dotted text: digits make an arc, "." ends a non-empty one,
// anything else is skipped.
std::optional<std::vector<uint32_t>> parseArcs(const std::string &dotted)
{
    std::vector<uint32_t> fields;
    uint64_t value = 0;
    bool inField = false;
    // Stray characters don't end an arc: "1.2x3" yields 1 and 23, and "1..2." yields 1 and 2.
    for (char c : dotted) {
        if (c >= '0' && c <= '9') {
            // Checking after every digit keeps value below 2^32 * 10, so the 64-bit sum never
            // wraps.
            value = value * 10 + uint64_t(c - '0');
            // Arcs are 32-bit, as decoding has them: a larger one is refused,
            // never cut to another number.
            if (value > 0xFFFFFFFFu)
                return std::nullopt;
            inField = true;
        } else if (c == '.') {
            if (inField)
                fields.push_back(uint32_t(value));
            value = 0;
            inField = false;
        }
    }
    if (inField)
        fields.push_back(uint32_t(value));
    return fields;
}

// Stores dotted text and its arcs when every one fits, and the first two
// arcs' shared field (first x 40 + second, a missing one 0) too.
bool takeDottedText(const std::string &dotted, std::string &text, std::vector<uint32_t> &fields)
{
    std::optional<std::vector<uint32_t>> arcs = parseArcs(dotted);
    if (!arcs)
        return false;
    // The combined first field must also fit in 32 bits: "3.4294967295" gives 120 + 4294967295 and
    // is refused.
    const uint64_t first = arcs->empty() ? 0 : uint64_t((*arcs)[0]) * 40 + (arcs->size() > 1 ? (*arcs)[1] : 0);
    if (first > 0xFFFFFFFFu)
        return false;
    // The outputs change only on success. ObjectID::SetValue clears them beforehand, so a refused
    // text leaves the object empty.
    text = dotted;
    fields = std::move(*arcs);
    return true;
}

} // namespace


ObjectID::ObjectID() : Object(0x06) {}

ObjectID::ObjectID(const char *dotted) : Object(0x06)
{
    SetValue(dotted);
}

ObjectID::ObjectID(const char16_t *dotted) : Object(0x06)
{
    SetValue(dotted);
}

bool ObjectID::SetValue(const char *dotted)
{
    Clear();
    // Returns false for null or refused text, with the object left empty; the constructors drop
    // this result.
    return dotted && takeDottedText(dotted, mText, mFields);
}

bool ObjectID::SetValue(const char16_t *dotted)
{
    Clear();
    // UTF-16 text is converted to UTF-8 first and then parsed the same way.
    return dotted && takeDottedText(coffer::utf16ToUtf8(dotted), mText, mFields);
}

void ObjectID::Clear()
{
    mText.clear();
    mFields.clear();
}

// Counts base-128 groups: 127 takes 1 byte, 128 takes 2 and 0xFFFFFFFF takes 5.
int ObjectID::GetFieldLength(uint64_t value)
{
    int length = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++length;
    }
    return length;
}

uint8_t *ObjectID::EncodeField(uint8_t *out, uint64_t value)
{
    const int length = GetFieldLength(value);
    // Writes the most significant group first, with the high bit set on all but the last, so 200 =
    // 1 * 128 + 72 becomes 81 48.
    for (int i = length - 1; i >= 0; --i) {
        const auto group = uint8_t((value >> (7 * i)) & 0x7F);
        *out++ = i > 0 ? uint8_t(group | 0x80) : group;
    }
    return out;
}

// An identifier of one arc still encodes as if the second arc were 0, so "2" gives 80.
uint64_t ObjectID::FirstField() const
{
    const uint64_t first = mFields.size() > 0 ? mFields[0] : 0;
    const uint64_t second = mFields.size() > 1 ? mFields[1] : 0;
    return first * 40 + second;
}

uint32_t ObjectID::GetContentLength() const
{
    if (mFields.empty())
        return 0;
    // Sums the lengths of exactly the fields EncodeContent writes, so the two stay equal.
    uint32_t length = uint32_t(GetFieldLength(FirstField()));
    for (size_t i = 2; i < mFields.size(); ++i)
        length += uint32_t(GetFieldLength(mFields[i]));
    return length;
}

uint8_t *ObjectID::EncodeContent(uint8_t *out) const
{
    if (mFields.empty())
        return out;
    // The first two arcs share one field; below 128 it is a single byte.
    out = EncodeField(out, FirstField());
    for (size_t i = 2; i < mFields.size(); ++i)
        out = EncodeField(out, mFields[i]);
    return out;
}

const uint8_t *ObjectID::DecodeField(const uint8_t *in, const uint8_t *end, uint64_t &value)
{
    value = 0;
    // Reads at most 5 bytes, enough for 35 bits. Returns the position after the byte with the high
    // bit clear, or nullptr if the end comes first or 5 continuation bytes pass.
    for (int count = 1; in < end && count <= 5; ++count) {
        const uint8_t byte = *in++;
        value = (value << 7) | (byte & 0x7F);
        if (!(byte & 0x80))
            return in;
    }
    return nullptr;
}

const uint8_t *ObjectID::DecodeContent(const uint8_t *, int, const uint8_t *content, uint32_t contentLength,
                                       ErrorList *errors)
{
    Clear();
    const uint8_t *end = content + contentLength;
    const uint8_t *p = content;
    bool first = true;
    while (p < end) {
        uint64_t value = 0;
        const uint8_t *next = DecodeField(p, end, value);
        if (!next) {
            // Five bytes all with the high bit set: longer than a component may be.
            if (end - p > 5) {
                ASN1_ERROR("DecodeContent", "object id's field length is too large (must be <= 5)");
                return nullptr;
            }
            break; // a last component without its closing byte is dropped
        }
        p = next;
        // A field can carry 35 bits, but arcs are stored in 32, so anything larger is refused.
        if (value > 0xFFFFFFFFu) {
            ASN1_ERROR("DecodeContent", "object id's field is too large (must be < 2^32)");
            return nullptr;
        }
        if (first) {
            // Arcs below 2 take 40 values of the second arc; arc 2 takes the rest.
            const uint32_t combined = uint32_t(value);
            // A combined value of 42 gives arcs 1 and 2; 100 is at least 80, so it gives arcs 2
            // and 20.
            const uint32_t arc1 = combined < 80 ? combined / 40 : 2;
            mFields.push_back(arc1);
            mFields.push_back(combined - arc1 * 40);
            first = false;
        } else {
            mFields.push_back(uint32_t(value));
        }
    }
    // Rebuilds the dotted text from the decoded arcs so the text and the arcs stay in step.
    mText = GenerateID(mFields);
    return end;
}

void ObjectID::PrintContent(const Columns &, FILE *file) const
{
    std::fprintf(file, ":%s\n", mText.c_str());
}

// Joins the arcs with dots; an empty list gives an empty string.
std::string ObjectID::GenerateID(const std::vector<uint32_t> &fields)
{
    std::string text;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            text += '.';
        text += std::to_string(fields[i]);
    }
    return text;
}

std::vector<uint32_t> ObjectID::ParseID(const std::string &dotted)
{
    // Text with an over-large arc gives an empty list. Unlike SetValue, this does not check the
    // first two arcs' combined field.
    return parseArcs(dotted).value_or(std::vector<uint32_t>());
}

} // namespace ASN1
