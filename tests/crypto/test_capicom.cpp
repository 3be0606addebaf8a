// CAPICOM-compatible encrypted data, checked against a Python implementation
// of the same layout and key derivation (and the openssl tool for RC2).

#include "CapicomReference.h"
#include "CofferTestSupport.h"
#include "asn1.h"
#include "capicom.h"
#include "coffer.h"
#include "crypt_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace coffer_test;

namespace {

// The inner SEQUENCE of six fields of a sealed structure.
ASN1::Constructed *fieldsOf(ASN1::Object *root)
{
    // Walks the fixed nesting that rebuilt() in RefusesBadInputWithItsReason also produces. It
    // goes from the outer SEQUENCE to its element 1 (a context-tagged wrapper), then that
    // wrapper's element 0 (the inner SEQUENCE), then its element 1, and finally that wrapper's
    // element 0, which holds the six fields. The caller passes a structure of exactly this shape.
    auto *seq = dynamic_cast<ASN1::Constructed *>(root);
    auto *cont = dynamic_cast<ASN1::Constructed *>(seq->GetObjectAt(1));
    auto *inner = dynamic_cast<ASN1::Constructed *>(cont->GetObjectAt(0));
    auto *innerCont = dynamic_cast<ASN1::Constructed *>(inner->GetObjectAt(1));
    return dynamic_cast<ASN1::Constructed *>(innerCont->GetObjectAt(0));
}

// Every algorithm ID the interoperability test loops over. Each one must seal something the
// reference can open, and open what the reference seals.
const ALG_ID kAllAlgs[] = {COFFER_ALG_DES, COFFER_ALG_RC2, COFFER_ALG_3DES, COFFER_ALG_3DES_112,
                           COFFER_ALG_AES_128, COFFER_ALG_AES_192, COFFER_ALG_AES_256, COFFER_ALG_RC4};

} // namespace

TEST(Capicom, EveryAlgorithmInteroperatesWithTheReference)
{
    // Both strings carry non-ASCII UTF-8 bytes, so both directions of the round trip handle more
    // than plain ASCII.
    const std::string password = "p\xc3\xa4ssword";
    const std::string content = "Hello, \xed\x95\x9c\xea\xb8\x80 & more";
    for (ALG_ID alg : kAllAlgs) {
        // Labels any failure in this iteration with the algorithm ID, since all eight iterations
        // share the same assertions.
        SCOPED_TRACE(alg);
        NCAPICOM::EncryptedData data(nullptr, nullptr);
        data.SetSecret(password.c_str());
        data.SetContent(content.c_str());
        data.SetAlgorithm(alg);
        // COFFER_BLOB_RAW yields the DER bytes themselves. The second argument picks the URL-safe
        // alphabet, which TextFormsAndTheContextsDefaultAlgorithm exercises for the text forms.
        BlobPtr der(data.Encrypt(COFFER_BLOB_RAW, 0));
        ASSERT_TRUE(der);
        // Our seal is opened by the reference, which gets the password and DER as hex and must
        // answer with the content's hex.
        EXPECT_EQ(capicomReference("dec " + hexOf(password) + " " + toHex(bytesOf(der.get()))), hexOf(content));

        // In the other direction the reference seals with the same password and algorithm. Our
        // reader never calls SetAlgorithm, so it must recover the algorithm ID, as well as the
        // content, from the structure alone.
        const auto theirs = fromHex(capicomReference("enc " + hexOf(password) + " " + std::to_string(alg) + " " + hexOf(content)));
        ASSERT_FALSE(theirs.empty());
        NCAPICOM::EncryptedData reader(nullptr, nullptr);
        reader.SetSecret(password.c_str());
        ASSERT_TRUE(reader.Decrypt(theirs.data(), unsigned(theirs.size()), COFFER_BLOB_RAW));
        EXPECT_STREQ(reader.GetContentA(), content.c_str());
        EXPECT_EQ(reader.GetAlgorithm(), alg);
    }
}

TEST(Capicom, WritesTheDocumentedLayout)
{
    NCAPICOM::EncryptedData data(nullptr, nullptr);
    data.SetSecret("pw");
    data.SetContent("abc");
    data.SetAlgorithm(COFFER_ALG_AES_128);
    BlobPtr der(data.Encrypt(COFFER_BLOB_RAW, 0));
    ASSERT_TRUE(der);
    const auto bytes = bytesOf(der.get());
    uint32_t size = uint32_t(bytes.size());
    std::unique_ptr<ASN1::Object> root(ASN1::Object::Decode(bytes.data(), &size, nullptr));
    ASSERT_TRUE(root);
    auto &seq = dynamic_cast<ASN1::Constructed &>(*root);
    // The outer object identifier every sealed structure is expected to start with; rebuilt()
    // below writes the same one.
    EXPECT_STREQ(dynamic_cast<ASN1::ObjectID &>(*seq.GetObjectAt(0)).GetValue(), "1.3.6.1.4.1.311.88.3");
    auto *fields = fieldsOf(root.get());
    ASSERT_NE(fields, nullptr);
    ASSERT_EQ(fields->GetSize(), 6u);
    // The six fields, in order: the integer 0x20000, the algorithm ID (0x660E for
    // COFFER_ALG_AES_128 here), the key length in bits, and then three octet strings. The key
    // length is 128, which is the 16 bytes KeyAndIVSizesByAlgorithm lists for 0x660E, times 8.
    EXPECT_EQ(dynamic_cast<ASN1::Integer &>(*fields->GetObjectAt(0)).GetValue(), 0x20000);
    EXPECT_EQ(dynamic_cast<ASN1::Integer &>(*fields->GetObjectAt(1)).GetValue(), 0x660E);
    EXPECT_EQ(dynamic_cast<ASN1::Integer &>(*fields->GetObjectAt(2)).GetValue(), 128);
    auto &iv = dynamic_cast<ASN1::OctetString &>(*fields->GetObjectAt(3));
    // The IV field holds 16 zero bytes, which print as 32 hex zeros; 16 is GetIVSize(0x660E).
    EXPECT_EQ(toHex(iv.GetData(), iv.GetSize()), std::string(32, '0'));
    EXPECT_EQ(dynamic_cast<ASN1::OctetString &>(*fields->GetObjectAt(4)).GetSize(), 16u);
    // Three letters are six bytes of UTF-16LE: one AES block after padding.
    EXPECT_EQ(dynamic_cast<ASN1::OctetString &>(*fields->GetObjectAt(5)).GetSize(), 16u);

    // Sealing the same content with the same password twice gives different bytes. Since the IV is
    // fixed at zero, the difference must lie in the other fields.
    BlobPtr again(data.Encrypt(COFFER_BLOB_RAW, 0));
    EXPECT_NE(bytesOf(again.get()), bytes);
}

TEST(Capicom, TextFormsAndTheContextsDefaultAlgorithm)
{
    // No SetAlgorithm is called on the sealer, so its algorithm comes from this context. The
    // reader's result is later compared with the context's first listed algorithm ID.
    CCofferContext context;
    ASSERT_TRUE(context.Init(0));
    NCAPICOM::EncryptedData data(&context, nullptr);
    data.SetSecret("pw");
    // The content is NUL-terminated UTF-16: two ASCII letters and one unit above 0xFF. With the
    // terminator that makes four units, and all four are compared after the round trip.
    const unsigned short wide[] = {'h', 'i', 0xD55C, 0};
    data.SetContent(wide);
    for (unsigned int type : {COFFER_BLOB_BASE16, COFFER_BLOB_BASE64}) {
        // urlSafe holds 0 or 1 and is passed as Encrypt's second argument. For BASE16 the test
        // only requires that both settings decode.
        for (signed char urlSafe : {0, 1}) {
            SCOPED_TRACE(std::to_string(type) + "/" + std::to_string(urlSafe));
            BlobPtr text(data.Encrypt(type, urlSafe));
            ASSERT_TRUE(text);
            const std::string sealed(reinterpret_cast<const char *>(text->data), text->size);
            // strlen matching size shows the text form has no embedded NUL. That lets it be handed
            // on as a C string, as the char* Decrypt overload below requires.
            EXPECT_EQ(std::strlen(sealed.c_str()), sealed.size());
            if (type == COFFER_BLOB_BASE64 && urlSafe) {
                EXPECT_EQ(sealed.find_first_of("+/="), std::string::npos);
            }
            NCAPICOM::EncryptedData reader(nullptr, nullptr);
            reader.SetSecret("pw");
            // This overload takes a NUL-terminated text and no length. The reader has no context,
            // so the algorithm it reports can only come from the sealed text.
            ASSERT_TRUE(reader.Decrypt(sealed.c_str(), type));
            EXPECT_EQ(reader.GetAlgorithm(), context.GetAlgorithms()->pAlgIDs[0]);
            const unsigned short *back = reader.GetContentW();
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(std::vector<unsigned short>(back, back + 4), std::vector<unsigned short>(wide, wide + 4));
            // The UTF-16 text form decodes the same way.
            std::vector<unsigned short> wideText(sealed.begin(), sealed.end());
            // The sealed text is ASCII, so widening each char gives the same text as UTF-16. The
            // terminator is added by hand because the wide overload takes no length either.
            wideText.push_back(0);
            NCAPICOM::EncryptedData wideReader(nullptr, nullptr);
            wideReader.SetSecret("pw");
            EXPECT_TRUE(wideReader.Decrypt(wideText.data(), type));
        }
    }
}

TEST(Capicom, AnotherCharacterSetForTheTextForms)
{
    // The second constructor argument names the character set of narrow content. CP949 bytes go
    // in, and the reference, which answers in UTF-8, must see the same syllable, so the stored
    // content does not depend on the sealer's character set.
    NCAPICOM::EncryptedData data(nullptr, "CP949");
    data.SetSecret("pw");
    data.SetContent("\xc7\xd1"); // one Hangul syllable in CP949
    data.SetAlgorithm(COFFER_ALG_3DES);
    BlobPtr der(data.Encrypt(COFFER_BLOB_RAW, 0));
    ASSERT_TRUE(der);
    EXPECT_EQ(capicomReference("dec " + hexOf("pw") + " " + toHex(bytesOf(der.get()))), hexOf("\xed\x95\x9c"));
    NCAPICOM::EncryptedData reader(nullptr, "CP949");
    reader.SetSecret("pw");
    // A reader set to the same character set turns the stored text back into the original two
    // CP949 bytes.
    ASSERT_TRUE(reader.Decrypt(der->data, der->size, COFFER_BLOB_RAW));
    EXPECT_STREQ(reader.GetContentA(), "\xc7\xd1");
}

TEST(Capicom, RefusesBadInputWithItsReason)
{
    NCAPICOM::EncryptedData good(nullptr, nullptr);
    good.SetSecret("pw");
    good.SetContent("abc");
    good.SetAlgorithm(COFFER_ALG_AES_128);
    BlobPtr sealed(good.Encrypt(COFFER_BLOB_RAW, 0));
    ASSERT_TRUE(sealed);
    const auto der = bytesOf(sealed.get());

    // Rebuilds the structure with one field changed.
    auto rebuilt = [&](int fieldIndex, ASN1::Object *replacement, bool dropLast = false) {
        // Each call decodes the good DER afresh, so one case's replacement never carries over into
        // another. A fieldIndex of -1 matches no field; combined with dropLast it copies only the
        // first five fields unchanged.
        uint32_t size = uint32_t(der.size());
        std::unique_ptr<ASN1::Object> root(ASN1::Object::Decode(der.data(), &size, nullptr));
        auto *fields = fieldsOf(root.get());
        ASN1::Sequence copy;
        std::vector<std::vector<uint8_t>> keep;
        for (size_t i = 0; i < fields->GetSize() - (dropLast ? 1 : 0); ++i) {
            if (int(i) == fieldIndex) {
                copy.AddObject(replacement, true);
                continue;
            }
            // Untouched fields are re-encoded and decoded into new objects rather than taken out
            // of root. keep holds each encoding until the lambda returns.
            keep.push_back(fields->GetObjectAt(i)->Encode());
            uint32_t n = uint32_t(keep.back().size());
            copy.AddObject(ASN1::Object::Decode(keep.back().data(), &n, nullptr), true);
        }
        // Rewraps the fields in the nesting fieldsOf walks, under the inner and outer object
        // identifiers, so only the chosen field differs from a real seal.
        ASN1::Sequence inner;
        inner.AddObject(new ASN1::ObjectID("1.3.6.1.4.1.311.88.3.1"));
        inner.AddObject(new ASN1::ContextDefinedObject(&copy, false));
        ASN1::Sequence outer;
        outer.AddObject(new ASN1::ObjectID("1.3.6.1.4.1.311.88.3"));
        outer.AddObject(new ASN1::ContextDefinedObject(&inner, false));
        return outer.Encode();
    };
    const uint8_t shortIV[8] = {};
    // Dropping the last three bytes leaves the outer lengths claiming more data than there is.
    std::vector<uint8_t> truncated(der.begin(), der.end() - 3);
    // The cases cover three stages. First is the ASN.1 shape: field count, truncation, wrong outer
    // type, wrong field type. Next are the algorithm checks: 0x6604 has key size 0 in
    // KeyAndIVSizesByAlgorithm, 4096 bits exceeds the 128 of 0x660E, -128 is negative, and an
    // 8-byte IV is short of the 16 that 0x660E needs. Last is decryption itself, with no
    // ciphertext.
    const struct {
        const char *name;
        std::vector<uint8_t> der;
        const char *reason;
    } cases[] = {
        {"five fields", rebuilt(-1, nullptr, true), "Invalid ASN.1 CAPICOM.EncryptedData format"},
        {"truncated", truncated, "Invalid ASN.1 CAPICOM.EncryptedData format"},
        {"not a sequence", fromHex("0403010203"), "Invalid ASN.1 CAPICOM.EncryptedData format"},
        {"IV as an integer", rebuilt(3, new ASN1::Integer(1)), "Invalid ASN.1 CAPICOM.EncryptedData format"},
        {"unknown algorithm", rebuilt(1, new ASN1::Integer(0x6604)),
         "EncryptedData::Decrypt() error in key length for the algorithm"},
        {"key longer than the algorithm's", rebuilt(2, new ASN1::Integer(4096)),
         "EncryptedData::Decrypt() error in key length for the algorithm"},
        {"negative key length", rebuilt(2, new ASN1::Integer(-128)),
         "EncryptedData::Decrypt() error in key length for the algorithm"},
        {"IV shorter than a block", rebuilt(3, new ASN1::OctetString(shortIV, 8)),
         "EncryptedData::Decrypt() error in IV length for the algorithm"},
        {"empty ciphertext", rebuilt(5, new ASN1::OctetString()),
         "EncryptedData::Decrypt() error in decrypting content"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ErrorLog errors;
        NCAPICOM::EncryptedData reader(nullptr, nullptr);
        reader.SetSecret("pw");
        // Content set before a refused Decrypt must still be there afterwards, as the check after
        // Decrypt requires.
        reader.SetContent("previous");
        EXPECT_FALSE(reader.Decrypt(c.der.data(), unsigned(c.der.size()), COFFER_BLOB_RAW));
        EXPECT_TRUE(errors.contains(c.reason));
        EXPECT_STREQ(reader.GetContentA(), "previous");
    }
}

TEST(Capicom, WrongPasswordAndArgumentErrors)
{
    NCAPICOM::EncryptedData good(nullptr, nullptr);
    good.SetSecret("right");
    good.SetContent("secret text");
    good.SetAlgorithm(COFFER_ALG_AES_256);
    BlobPtr sealed(good.Encrypt(COFFER_BLOB_BASE64, 0));
    ASSERT_TRUE(sealed);
    // The format has no check value: a wrong password shows only in the
    // padding, which random bytes pass about once in 256 tries. Over eight
    // seals (each with its own salt) it must nearly always be refused, and
    // never give the content back.
    int refused = 0;
    for (int i = 0; i < 8; ++i) {
        // Each try seals afresh, so every try has its own salt and the eight tries are
        // independent. Decrypting a single seal eight times would pass or fail the same way every
        // time.
        BlobPtr again(good.Encrypt(COFFER_BLOB_BASE64, 0));
        ASSERT_TRUE(again);
        ErrorLog errors;
        NCAPICOM::EncryptedData reader(nullptr, nullptr);
        reader.SetSecret("wrong");
        if (reader.Decrypt(again->data, again->size, COFFER_BLOB_BASE64)) {
            // When the padding happens to pass, the wrong key must still produce something other
            // than the content.
            EXPECT_STRNE(reader.GetContentA(), "secret text");
            continue;
        }
        ++refused;
        EXPECT_TRUE(errors.contains("EncryptedData::Decrypt() error in decrypting content"));
    }
    // At about 1 pass in 256 per try, more than two passes in eight tries is very unlikely, so
    // this threshold rarely fails by chance.
    EXPECT_GE(refused, 6);
    {
        ErrorLog errors;
        NCAPICOM::EncryptedData reader(nullptr, nullptr);
        // Argument errors: a char* text must be BASE16 or BASE64, a raw buffer needs a non-zero
        // size and a non-null pointer, and 7 is not a blob type.
        EXPECT_FALSE(reader.Decrypt(reinterpret_cast<const char *>(sealed->data), COFFER_BLOB_RAW));
        EXPECT_TRUE(errors.contains("Unicode string's encoding type must be one of BASE16 or BASE64"));
        EXPECT_FALSE(reader.Decrypt(sealed->data, 0, COFFER_BLOB_RAW));
        EXPECT_TRUE(errors.contains("RAW Data size must be specified and greater than 0"));
        EXPECT_FALSE(reader.Decrypt(static_cast<const unsigned char *>(nullptr), 4, COFFER_BLOB_RAW));
        EXPECT_TRUE(errors.contains("Content is null"));
        EXPECT_FALSE(reader.Decrypt(sealed->data, sealed->size, 7));
        EXPECT_TRUE(errors.contains("Invalid blob type"));
    }
    {
        ErrorLog errors;
        NCAPICOM::EncryptedData empty(nullptr, nullptr);
        empty.SetAlgorithm(COFFER_ALG_AES_128);
        // Encrypt returns nullptr when no content is set, when no algorithm is set, and for blob
        // type 5. Only the first of these has its message checked.
        EXPECT_EQ(empty.Encrypt(COFFER_BLOB_RAW, 0), nullptr);
        EXPECT_TRUE(errors.contains("Content is null"));
        NCAPICOM::EncryptedData noAlgorithm(nullptr, nullptr);
        noAlgorithm.SetContent("x");
        EXPECT_EQ(noAlgorithm.Encrypt(COFFER_BLOB_RAW, 0), nullptr);
        noAlgorithm.SetAlgorithm(COFFER_ALG_AES_128);
        EXPECT_EQ(noAlgorithm.Encrypt(5, 0), nullptr);
    }
}

TEST(Capicom, GenerateHashPadsToEightyFiveBytes)
{
    TempDir folder;
    const struct {
        size_t length;
        bool ok;
    } cases[] = {{0, true}, {3, true}, {85, true}, {86, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        // The data is that many 0xA1 bytes. The expected hash is SHA-1 of the data padded with
        // 0x36 bytes to 85 in all; for example, length 3 gives three 0xA1 then 82 bytes of 0x36.
        // Length 85 needs no padding, and 86 is refused.
        std::vector<uint8_t> data(c.length, 0xA1);
        ErrorLog errors;
        char *hash = NCAPICOM::EncryptedData::GenerateHash(data.data(), unsigned(data.size()));
        if (!c.ok) {
            EXPECT_EQ(hash, nullptr);
            EXPECT_TRUE(errors.contains("EncryptedData::GenerateHash() error in too big key"));
            continue;
        }
        ASSERT_NE(hash, nullptr);
        std::vector<uint8_t> padded(85, 0x36);
        std::copy(data.begin(), data.end(), padded.begin());
        writeFile(folder.file("pad"), padded);
        // openssl dgst -r prints the hex digest first, so its first 40 characters are the 20-byte
        // SHA-1. GenerateHash returns the same hex in upper case.
        const auto digest = run(quote(opensslTool()) + " dgst -sha1 -r " + quote(folder.file("pad")));
        std::string expected = digest.output.substr(0, 40);
        for (char &ch : expected)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(std::string(hash), expected);
        FreeBaseAlloced(hash);
    }
}

TEST(Capicom, KeyAndIVSizesByAlgorithm)
{
    // Sizes are in bytes. Keys run from 8 to 32 and IVs are 8 or 16, except 0x6801, which has no
    // IV. IDs the functions do not know, such as 0x6604, give 0 for both, which is why Decrypt
    // rejects 0x6604 through its key-length check.
    const struct {
        ALG_ID alg;
        unsigned key, iv;
    } cases[] = {{0x6601, 8, 8},   {0x6602, 16, 8},  {0x6603, 24, 8},  {0x6609, 16, 8}, {0x660E, 16, 16},
                 {0x660F, 24, 16}, {0x6610, 32, 16}, {0x6801, 16, 0}, {0x6604, 0, 0},  {0x8004, 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.alg);
        EXPECT_EQ(NCAPICOM::GetCAPICOMKeySize(c.alg), c.key);
        EXPECT_EQ(NCAPICOM::GetIVSize(c.alg), c.iv);
    }
}
