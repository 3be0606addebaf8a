/*
 * Wraps OpenSSL for the key exchange by mapping the library's ALG_IDs to OpenSSL ciphers and
 * digests. On top of that it runs block and stream encryption, hashing, password-based key
 * material and certificate reading. Cipher and digest objects are fetched once per process through
 * the Backend singleton and then reused. Ciphers missing from the default provider are looked up
 * in a private context that has the legacy provider loaded. The openssl_ entry points hand back
 * buffers from malloc, released with free, and on failure they report through COFFER_REPORT and
 * return false.
 */
#include "coffer_openssl.h"

#include "coffer_cipher.h"
#include "coffer_private.h"
#include "crypt_util.h"
#include "md2.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace {

constexpr const char *kUnit = "coffer_openssl";

// Holds one cipher: the library's ALG_ID, its display name and the OpenSSL NID whose short name is
// fetched.
struct AlgRow {
    ALG_ID id;
    const char *name;
    int nid;
};

// Ciphers in the library's table order; the names are what the records and
// users call them.
constexpr AlgRow arrAlgs[] = {
    {COFFER_ALG_DES, "DES", NID_des_cbc},
    {COFFER_ALG_3DES_112, "3DES_112", NID_des_ede3_cbc},
    {COFFER_ALG_3DES, "3DES", NID_des_ede3_cbc},
    {COFFER_ALG_DESX, "DESX", NID_desx_cbc},
    {COFFER_ALG_RC2, "RC2", NID_rc2_cbc},
    {COFFER_ALG_RC4, "RC4", NID_rc4_40},
    {COFFER_ALG_RC5, "RC5", NID_rc5_cbc},
    {COFFER_ALG_AES_128, "AES_128", NID_aes_128_cbc},
    {COFFER_ALG_AES_192, "AES_192", NID_aes_192_cbc},
    {COFFER_ALG_AES_256, "AES_256", NID_aes_256_cbc},
    {COFFER_ALG_AES, "AES", NID_aes_128_cbc},
};
// Also sizes Backend's per-cipher once-flags and slots, which are indexed by row.
constexpr size_t kAlgCount = sizeof arrAlgs / sizeof arrAlgs[0];

struct DigestRow {
    ALG_ID id;
    int nid;
};
// Supplies digest NIDs for ALG_MS_2_OPENSSL. The hashing itself takes MD2 from coffer_md2 and only
// MD5 and SHA-1 from OpenSSL.
constexpr DigestRow arrDigests[] = {
    {COFFER_ALG_MD2, NID_md2},
    {COFFER_ALG_MD5, NID_md5},
    {COFFER_ALG_SHA1, NID_sha1},
};

// NID back to ALG_ID: where several ALG_IDs share a cipher, the plain one wins.
constexpr struct {
    int nid;
    ALG_ID id;
} arrNidToAlg[] = {
    {NID_des_cbc, COFFER_ALG_DES},         {NID_des_ede3_cbc, COFFER_ALG_3DES},  {NID_desx_cbc, COFFER_ALG_DESX},
    {NID_rc2_cbc, COFFER_ALG_RC2},         {NID_rc4_40, COFFER_ALG_RC4},         {NID_rc5_cbc, COFFER_ALG_RC5},
    {NID_aes_128_cbc, COFFER_ALG_AES_128}, {NID_aes_192_cbc, COFFER_ALG_AES_192}, {NID_aes_256_cbc, COFFER_ALG_AES_256},
    {NID_md2, COFFER_ALG_MD2},             {NID_md5, COFFER_ALG_MD5},            {NID_sha1, COFFER_ALG_SHA1},
    {NID_sha, COFFER_ALG_SHA1},
};

// A linear search in which the first matching row answers.
const AlgRow *findAlg(ALG_ID id)
{
    for (const auto &row : arrAlgs)
        if (row.id == id)
            return &row;
    return nullptr;
}

// What is fetched, each the first time it is asked for and then kept for the
// process's life: a lookup per message would cost more than encrypting a
// short one. Everything comes from OpenSSL's default context, which decoding
// any certificate sets up anyway: a context of our own would build its name,
// digest, key and cipher tables a second time. Single DES, DESX, RC2 and RC4
// live in the legacy provider, which is loaded only in a private context of
// its own (so the process's default context never offers them), made the
// first time one of them is asked for.
class Backend
{
public:
    const EVP_CIPHER *cipher(size_t index)
    {
        // call_once makes concurrent first requests fetch only once. A failed fetch stores nullptr
        // and is never retried.
        std::call_once(cipherOnce[index], [this, index] {
            // Missing algorithms are a fact of this build, not an error to pass on.
            ERR_set_mark();
            const char *name = OBJ_nid2sn(arrAlgs[index].nid);
            // Tries the default context first; only if it lacks the cipher is the legacy context
            // made and tried.
            EVP_CIPHER *found = EVP_CIPHER_fetch(nullptr, name, nullptr);
            if (!found)
                if (OSSL_LIB_CTX *legacy = legacyContext())
                    found = EVP_CIPHER_fetch(legacy, name, nullptr);
            ciphers[index] = found;
            ERR_pop_to_mark();
        });
        return ciphers[index];
    }

    const EVP_MD *md5() { return digest(md5Once, md5Digest, "MD5"); }
    const EVP_MD *sha1() { return digest(sha1Once, sha1Digest, "SHA1"); }

private:
    OSSL_LIB_CTX *legacyContext()
    {
        std::call_once(legacyOnce, [this] {
            // The context is made at most once. If either provider fails to load, it is freed and
            // stays nullptr for good.
            legacy = OSSL_LIB_CTX_new();
            // Loading a provider explicitly turns the implicit default off, so
            // load both.
            if (legacy && (!OSSL_PROVIDER_load(legacy, "legacy") || !OSSL_PROVIDER_load(legacy, "default"))) {
                OSSL_LIB_CTX_free(legacy);
                legacy = nullptr;
            }
        });
        return legacy;
    }
    // Fetches a digest by name under the same once-and-keep rule as cipher; a failed fetch stays
    // nullptr.
    const EVP_MD *digest(std::once_flag &once, EVP_MD *&slot, const char *name)
    {
        std::call_once(once, [&] {
            ERR_set_mark();
            slot = EVP_MD_fetch(nullptr, name, nullptr);
            ERR_pop_to_mark();
        });
        return slot;
    }

    std::once_flag legacyOnce;
    OSSL_LIB_CTX *legacy = nullptr;
    std::once_flag cipherOnce[kAlgCount];
    EVP_CIPHER *ciphers[kAlgCount] = {};
    std::once_flag md5Once, sha1Once;
    EVP_MD *md5Digest = nullptr;
    EVP_MD *sha1Digest = nullptr;
};

Backend &backend()
{
    // The instance is initialised on first call. Its fetched objects are never freed and live as
    // long as the process.
    static Backend instance;
    return instance;
}

// Only MD5 and SHA-1 come from OpenSSL; any other id, MD2 included, gives nullptr.
const EVP_MD *digestFor(ALG_ID id)
{
    switch (id) {
    case COFFER_ALG_MD5:
        return backend().md5();
    case COFFER_ALG_SHA1:
        return backend().sha1();
    default:
        return nullptr;
    }
}

// One-shot digest of up to two pieces into out (EVP_MAX_MD_SIZE bytes).
bool digestPieces(const EVP_MD *md, const unsigned char *a, size_t aLength, const unsigned char *b, size_t bLength,
                  unsigned char *out, unsigned int *outLength, const char *updateMessage)
{
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    if (!ctx || !EVP_DigestInit_ex2(ctx, md, nullptr)) {
        COFFER_REPORT(kUnit, "Can not create hash.");
        EVP_MD_CTX_free(ctx);
        return false;
    }
    // Empty pieces skip their update, so a null pointer with zero length is accepted.
    bool ok = (aLength == 0 || EVP_DigestUpdate(ctx, a, aLength)) && (bLength == 0 || EVP_DigestUpdate(ctx, b, bLength));
    if (!ok)
        COFFER_REPORT(kUnit, updateMessage);
    if (ok && !EVP_DigestFinal_ex(ctx, out, outLength)) {
        COFFER_REPORT(kUnit, "Can not get hash value.");
        ok = false;
    }
    EVP_MD_CTX_free(ctx);
    return ok;
}

unsigned char *copyOut(const unsigned char *bytes, size_t length)
{
    // Allocates at least one byte, so a zero length still yields a non-null buffer, which callers
    // read as success.
    auto *out = static_cast<unsigned char *>(std::malloc(length ? length : 1));
    if (out && length)
        std::memcpy(out, bytes, length);
    return out;
}

} // namespace

// Lists the ciphers strongest first; GetMostStrongAlgorithm and the supported list follow this
// order.
const ALG_ID gPreferAlgOrder[7] = {COFFER_ALG_AES_256, COFFER_ALG_AES_192, COFFER_ALG_AES_128, COFFER_ALG_3DES,
                                   COFFER_ALG_3DES_112, COFFER_ALG_DES, COFFER_ALG_RC4};

// nullptr selects OpenSSL's default library context, the one Backend fetches from.
ossl_lib_ctx_st *coffer_libctx() { return nullptr; }

const evp_cipher_st *coffer_cipher(ALG_ID algId)
{
    // The arcAlgs index also indexes Backend's slots. Unknown ids, and ciphers this build lacks,
    // give nullptr.
    for (size_t i = 0; i < kAlgCount; ++i)
        if (arrAlgs[i].id == algId)
            return backend().cipher(i);
    return nullptr;
}

const char *GetAlgNameFromID(ALG_ID algId)
{
    const AlgRow *row = findAlg(algId);
    return row ? row->name : nullptr;
}

ALG_ID GetAlgIDFromName(const char *name)
{
    if (!name)
        return 0;
    // The match ignores case, so "aes_128" finds AES_128; unknown or null names give 0.
    for (const auto &row : arrAlgs)
        if (strcasecmp(row.name, name) == 0)
            return row.id;
    return 0;
}

int ALG_MS_2_OPENSSL(ALG_ID algId)
{
    // Looks up ciphers first, then digests; 0 means unknown.
    if (const AlgRow *row = findAlg(algId))
        return row->nid;
    for (const auto &row : arrDigests)
        if (row.id == algId)
            return row.nid;
    return 0;
}

ALG_ID ALG_OPENSSL_2_MS(int nid)
{
    // The first match wins, so NID_des_ede3_cbc gives 3DES, never 3DES_112, and NID_aes_128_cbc
    // gives AES_128, not AES.
    for (const auto &row : arrNidToAlg)
        if (row.nid == nid)
            return row.id;
    return 0;
}

signed char openssl_GetSupportedAlgs(const ALG_ID *pAlgs, unsigned int count, ALG_ID **ppOut, unsigned int *pOutCount)
{
    if (!ppOut || !pOutCount || (!pAlgs && count))
        return false;
    // Allocates at least one element, so an empty result is still a valid pointer for the caller
    // to free.
    auto *out = static_cast<ALG_ID *>(std::malloc(sizeof(ALG_ID) * (count ? count : 1)));
    if (!out)
        return false;
    unsigned int n = 0;
    // Keeps the input order and drops ids that have no cipher here.
    for (unsigned int i = 0; i < count; ++i)
        if (coffer_cipher(pAlgs[i]))
            out[n++] = pAlgs[i];
    *ppOut = out;
    *pOutCount = n;
    return true;
}

bool coffer_cipher_into(bool encrypt, const _NBLOB *pKey, const _NBLOB *pIV, ALG_ID algId, const unsigned char *data,
                        unsigned int length, unsigned char *out, unsigned int *pOutLength)
{
    const EVP_CIPHER *cipher = coffer_cipher(algId);
    if (!cipher) {
        COFFER_REPORT(kUnit, findAlg(algId) ? "Cipher algorithm is not supported by this OpenSSL."
                                            : "Unknown cipher algorithm.");
        return false;
    }
    if (length == 0 || !data) {
        COFFER_REPORT(kUnit, encrypt ? "The size of data to be encryptd is zero" : "The size of data to be decryptd is zero");
        return false;
    }
    const int keyLength = EVP_CIPHER_get_key_length(cipher);
    const int ivLength = EVP_CIPHER_get_iv_length(cipher);
    // The two-key triple DES takes K1 K2 and repeats K1 as the third key.
    const bool twoKey = algId == COFFER_ALG_3DES_112;
    // Two-key 3DES needs only 16 key bytes; every other cipher needs the full key length OpenSSL
    // reports.
    const uint32_t needed = twoKey ? 16 : uint32_t(keyLength);
    if (!pKey || !pKey->data || pKey->size < needed || keyLength > EVP_MAX_KEY_LENGTH) {
        COFFER_REPORT(kUnit, "Key is shorter than the cipher's key length.");
        return false;
    }
    // A given IV must cover the cipher's IV length; with no IV, all zeros are used.
    if (pIV && pIV->data && pIV->size < uint32_t(ivLength)) {
        COFFER_REPORT(kUnit, "IV is shorter than the cipher's block length.");
        return false;
    }
    // Keeps length plus up to two blocks of padding within int, the type EVP_CipherUpdate takes.
    if (length > uint32_t(INT_MAX - 2 * EVP_MAX_BLOCK_LENGTH)) {
        COFFER_REPORT(kUnit, encrypt ? "Cannot update encryption." : "Cannot update decryption.");
        return false;
    }

    unsigned char key[EVP_MAX_KEY_LENGTH];
    // Builds K1 K2 K1: bytes 0-15, then bytes 0-7 again, making the 24-byte triple DES key.
    if (twoKey) {
        std::memcpy(key, pKey->data, 16);
        std::memcpy(key + 16, pKey->data, 8);
    } else {
        std::memcpy(key, pKey->data, size_t(keyLength));
    }
    unsigned char zeroIV[EVP_MAX_IV_LENGTH] = {};
    // Ciphers without an IV, such as RC4, get nullptr.
    const unsigned char *iv = ivLength == 0 ? nullptr : (pIV && pIV->data ? pIV->data : zeroIV);

    bool ok = false;
    int n = 0, final = 0;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    // out must hold coffer_cipher_capacity(algId, length) bytes, because update and final together
    // may write one block beyond the input.
    if (!ctx || !EVP_CipherInit_ex2(ctx, cipher, key, iv, encrypt ? 1 : 0, nullptr))
        COFFER_REPORT(kUnit, encrypt ? "Cannot initialize encryption." : "Cannot initialize decryption.");
    else if (!EVP_CipherUpdate(ctx, out, &n, data, int(length)))
        COFFER_REPORT(kUnit, encrypt ? "Cannot update encryption." : "Cannot update decryption.");
    else if (!EVP_CipherFinal_ex(ctx, out + n, &final))
        COFFER_REPORT(kUnit, encrypt ? "Cannot finalize encryption." : "Cannot finalize decryption.");
    else
        ok = true;
    EVP_CIPHER_CTX_free(ctx);
    // The stack copy of the key is wiped whether or not the cipher ran.
    OPENSSL_cleanse(key, sizeof key);
    if (ok)
        *pOutLength = unsigned(n + final);
    return ok;
}

unsigned int coffer_cipher_capacity(ALG_ID algId, unsigned int length)
{
    const EVP_CIPHER *cipher = coffer_cipher(algId);
    const unsigned int block = cipher ? unsigned(EVP_CIPHER_get_block_size(cipher)) : EVP_MAX_BLOCK_LENGTH;
    // For example, 20 bytes under AES give 20 + 16 = 36, of which CBC padding writes 32. Returns 0
    // when the sum would overflow.
    return length > UINT_MAX - block ? 0 : length + block;
}

namespace {

signed char cipherToNewBuffer(bool encrypt, const _NBLOB *pKey, const _NBLOB *pIV, ALG_ID algId,
                              const unsigned char *data, unsigned int length, unsigned char **ppOut,
                              unsigned int *pOutLength)
{
    if (!ppOut || !pOutLength)
        return false;
    // A zero capacity means the size overflowed, and it is handled like an allocation failure.
    const unsigned int capacity = coffer_cipher_capacity(algId, length);
    auto *out = capacity ? static_cast<unsigned char *>(std::malloc(capacity)) : nullptr;
    if (!out) {
        COFFER_REPORT(kUnit, encrypt ? "Cannot initialize encryption." : "Cannot initialize decryption.");
        return false;
    }
    unsigned int written = 0;
    if (!coffer_cipher_into(encrypt, pKey, pIV, algId, data, length, out, &written)) {
        // Partly written output is wiped before it is released.
        OPENSSL_cleanse(out, capacity);
        std::free(out);
        return false;
    }
    *ppOut = out;
    *pOutLength = written;
    return true;
}

} // namespace

signed char openssl_MyEncrypt(const _NBLOB *pKey, const _NBLOB *pIV, ALG_ID algId, const unsigned char *data,
                              unsigned int length, unsigned char **ppOut, unsigned int *pOutLength)
{
    return cipherToNewBuffer(true, pKey, pIV, algId, data, length, ppOut, pOutLength);
}

signed char openssl_MyEncrypt(const _NBLOB *pKey, ALG_ID algId, const unsigned char *data, unsigned int length,
                              unsigned char **ppOut, unsigned int *pOutLength)
{
    // Without an IV, coffer_cipher_into uses its zero IV.
    return cipherToNewBuffer(true, pKey, nullptr, algId, data, length, ppOut, pOutLength);
}

signed char openssl_MyDecrypt(const _NBLOB *pKey, const _NBLOB *pIV, ALG_ID algId, const unsigned char *data,
                              unsigned int length, unsigned char **ppOut, unsigned int *pOutLength)
{
    return cipherToNewBuffer(false, pKey, pIV, algId, data, length, ppOut, pOutLength);
}

signed char openssl_MyDecrypt(const _NBLOB *pKey, ALG_ID algId, const unsigned char *data, unsigned int length,
                              unsigned char **ppOut, unsigned int *pOutLength)
{
    return cipherToNewBuffer(false, pKey, nullptr, algId, data, length, ppOut, pOutLength);
}

signed char openssl_MyHash(ALG_ID algId, const unsigned char *data, unsigned int length, unsigned char **ppOut,
                           unsigned int *pOutLength)
{
    if (!ppOut || !pOutLength || (!data && length))
        return false;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    // MD2 is computed by coffer_md2 with a fixed digest length; MD5 and SHA-1 go through
    // digestFor.
    if (algId == COFFER_ALG_MD2) {
        coffer_md2(data, length, digest);
        digestLength = kMd2DigestLength;
    } else {
        const EVP_MD *md = digestFor(algId);
        if (!md) {
            COFFER_REPORT(kUnit, "Can not find hash algorithm.");
            return false;
        }
        if (!digestPieces(md, data, length, nullptr, 0, digest, &digestLength, "Can not hash data."))
            return false;
    }
    *ppOut = copyOut(digest, digestLength);
    *pOutLength = *ppOut ? digestLength : 0;
    return *ppOut != nullptr;
}

signed char openssl_HashRandomAndSessionKey(unsigned int randomLength, const unsigned char *random,
                                            unsigned int keyLength, const unsigned char *key, unsigned int *pOutLength,
                                            unsigned char **ppOut)
{
    if (!pOutLength || !ppOut || (!random && randomLength) || (!key && keyLength))
        return false;
    // Hashes random followed by key as one MD5 digest.
    const EVP_MD *md = digestFor(COFFER_ALG_MD5);
    if (!md) {
        COFFER_REPORT(kUnit, "Can not find hash algorithm.");
        return false;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (!digestPieces(md, random, randomLength, key, keyLength, digest, &digestLength, "Can not hash data."))
        return false;
    *ppOut = copyOut(digest, digestLength);
    *pOutLength = *ppOut ? digestLength : 0;
    return *ppOut != nullptr;
}

namespace {

constexpr unsigned int kSha1Length = 20;

// H = SHA-1(password as UTF-16LE, no terminator || salt) into h.
bool saltPasswordHash(const unsigned char *salt, unsigned int saltLength, const char *password,
                      unsigned char h[kSha1Length])
{
    const EVP_MD *md = digestFor(COFFER_ALG_SHA1);
    if (!md) {
        COFFER_REPORT(kUnit, "Can not find hash algorithm.");
        return false;
    }
    if (!password || (!salt && saltLength)) {
        COFFER_REPORT(kUnit, "Can't hash password for salt and password");
        return false;
    }
    unsigned short *wide = UTF8toUTF16(password);
    if (!wide) {
        COFFER_REPORT(kUnit, "Can't hash password for salt and password");
        return false;
    }
    // Counts UTF-16 units up to the terminator at two bytes each, so "ab" hashes 4 bytes.
    const size_t wideBytes = _coffer_wcslen(wide) * 2;
    bool ok = false;
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    unsigned int length = 0;
    if (!ctx || !EVP_DigestInit_ex2(ctx, md, nullptr))
        COFFER_REPORT(kUnit, "Can not create hash.");
    else if (wideBytes && !EVP_DigestUpdate(ctx, wide, wideBytes))
        COFFER_REPORT(kUnit, "Can't hash password for salt and password");
    else if (saltLength && !EVP_DigestUpdate(ctx, salt, saltLength))
        COFFER_REPORT(kUnit, "Can't hash salt for salt and password");
    else if (!EVP_DigestFinal_ex(ctx, h, &length))
        COFFER_REPORT(kUnit, "Can't get hash value for salt and password");
    else
        ok = true;
    EVP_MD_CTX_free(ctx);
    // The wide copy of the password is wiped before it is freed.
    OPENSSL_cleanse(wide, wideBytes);
    std::free(wide);
    return ok;
}

bool saltPasswordHash40(const unsigned char *salt, unsigned int saltLength, const char *password,
                        unsigned char out[2 * kSha1Length])
{
    unsigned char h[kSha1Length];
    if (!saltPasswordHash(salt, saltLength, password, h)) {
        COFFER_REPORT(kUnit, "Can't get salt and password hash");
        return false;
    }
    // Pads H to a 64-byte block with 0x36 and with 0x5C, then digests each block on its own. The
    // two 20-byte results make 40 bytes of material.
    unsigned char inner[64], outer[64];
    std::memset(inner, 0x36, sizeof inner);
    std::memset(outer, 0x5C, sizeof outer);
    for (unsigned int i = 0; i < kSha1Length; ++i) {
        inner[i] ^= h[i];
        outer[i] ^= h[i];
    }
    // md is not nullptr here, because saltPasswordHash has already fetched this cached SHA-1.
    const EVP_MD *md = digestFor(COFFER_ALG_SHA1);
    unsigned int length = 0;
    bool ok = false;
    if (!digestPieces(md, inner, sizeof inner, nullptr, 0, out, &length, "Can not hash data."))
        COFFER_REPORT(kUnit, "Can't get second hash for first buffer");
    else if (!digestPieces(md, outer, sizeof outer, nullptr, 0, out + kSha1Length, &length, "Can not hash data."))
        COFFER_REPORT(kUnit, "Can't get second hash for second buffer");
    else
        ok = true;
    OPENSSL_cleanse(h, sizeof h);
    OPENSSL_cleanse(inner, sizeof inner);
    OPENSSL_cleanse(outer, sizeof outer);
    return ok;
}

} // namespace

signed char openssl_CHashSaltPswd(const unsigned char *salt, unsigned int saltLength, const char *password,
                                  unsigned char **ppOut, unsigned int *pOutLength)
{
    if (!ppOut || !pOutLength)
        return false;
    unsigned char h[kSha1Length];
    if (!saltPasswordHash(salt, saltLength, password, h))
        return false;
    *ppOut = copyOut(h, sizeof h);
    *pOutLength = *ppOut ? kSha1Length : 0;
    // Only the heap copy survives; the stack hash is wiped.
    OPENSSL_cleanse(h, sizeof h);
    return *ppOut != nullptr;
}

signed char openssl_CHashSaltPswd40(const unsigned char *salt, unsigned int saltLength, const char *password,
                                    unsigned char **ppOut, unsigned int *pOutLength)
{
    if (!ppOut || !pOutLength)
        return false;
    unsigned char material[2 * kSha1Length];
    if (!saltPasswordHash40(salt, saltLength, password, material))
        return false;
    *ppOut = copyOut(material, sizeof material);
    *pOutLength = *ppOut ? 2 * kSha1Length : 0;
    OPENSSL_cleanse(material, sizeof material);
    return *ppOut != nullptr;
}

signed char openssl_MyDeriveKey(ALG_ID algId, const unsigned char *salt, unsigned int saltLength, const char *password,
                                unsigned int keyLength, unsigned char **ppOut)
{
    if (!ppOut)
        return false;
    // At most 40 bytes can be derived, the size of the long form.
    if (keyLength > 2 * kSha1Length) {
        COFFER_REPORT(kUnit, "Key length is too large for derived key material.");
        return false;
    }
    // Uses the long form for keys over 20 bytes, and for AES and 3DES even when shorter. The
    // output is the whole 20 or 40 bytes, and its length is not returned.
    const bool longForm = keyLength > kSha1Length || algId == COFFER_ALG_AES_256 || algId == COFFER_ALG_AES_192
        || algId == COFFER_ALG_AES_128 || algId == COFFER_ALG_AES || algId == COFFER_ALG_3DES;
    unsigned int length = 0;
    return longForm ? openssl_CHashSaltPswd40(salt, saltLength, password, ppOut, &length)
                    : openssl_CHashSaltPswd(salt, saltLength, password, ppOut, &length);
}

signed char openssl_ReadCertFromMemory(const unsigned char *pData, unsigned int length, X509 **ppCert)
{
    if (!ppCert)
        return false;
    *ppCert = nullptr;
    // Lengths over INT_MAX cannot go into a memory BIO and read as failure. The bytes must be DER.
    BIO *bio = pData && length <= unsigned(INT_MAX) ? BIO_new_mem_buf(pData, int(length)) : nullptr;
    X509 *cert = bio ? d2i_X509_bio(bio, nullptr) : nullptr;
    BIO_free(bio);
    if (!cert) {
        COFFER_REPORT(kUnit, "Can not read cert from bio.");
        return false;
    }
    *ppCert = cert;
    return true;
}

const char *openssl_GetErrorMessage()
{
    // Every call overwrites this one static buffer, so the returned text holds only the latest
    // errors, at most 1023 bytes.
    static char text[1024];
    text[0] = '\0';
    BIO *bio = BIO_new(BIO_s_mem());
    if (!bio)
        return text;
    // Printing drains OpenSSL's error queue for the calling thread.
    ERR_print_errors(bio);
    const int n = BIO_read(bio, text, sizeof text - 1);
    text[n > 0 ? n : 0] = '\0';
    BIO_free(bio);
    return text;
}

// Creates the Backend singleton early; each algorithm is still fetched on its first use.
void openssl_init() { (void)backend(); }

void openssl_final() {}
