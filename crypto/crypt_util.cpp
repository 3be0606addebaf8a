/*
 * Gathers the library's plain helpers: an error-message table with a reporting hook, whitespace
 * trimming, in-place byte reversal, key/value splitting, a PEM reader that Base64-decodes
 * certificate blocks into blobs, iconv conversion between UTF-16LE and narrow charsets, and
 * whole-file read and write. The PEM readers share one block walker, forEachPemBlock, and differ
 * only in how many blocks they keep. The conversions work through convert_charset_iconv, which
 * reports the full converted length so a caller can grow its buffer and convert again. Buffers
 * from the conversion, wcsdup and MyReadFile functions come from malloc and are released with
 * free.
 */
#include "crypt_util.h"

#include "coffer_openssl.h"
#include "coffer_private.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

constexpr const char *kUnit = "crypt_util";

// Null until SetErrorHandler is called; while null, SetErrorMessage drops every message.
CofferErrorHandler gErrorHandler = nullptr;

struct ErrorMessageRow {
    int code;
    const char *text;
};
constexpr ErrorMessageRow arrErrMsgs[] = {{1, "error"}};

// A function-local static is built on first use, so it already exists when gLoaded's initializer
// fills it, whatever order the statics of this unit are set up in.
std::map<int, const char *> &errorMessageMap()
{
    static std::map<int, const char *> gErrorMessageMap;
    return gErrorMessageMap;
}

// Load-time set-up: the error map is ready before any exported call. OpenSSL
// is set up on the first call that needs it (a program that loads the
// library, such as the messenger at start-up, need not pay for it before).
const bool gLoaded = [] {
    InitErrorMessageMap();
    return true;
}();

} // namespace

void SetErrorHandler(CofferErrorHandler handler) { gErrorHandler = handler; }

void SetErrorMessage(const char *message, int line, const char *unit)
{
    if (gErrorHandler)
        gErrorHandler(message, line, unit);
}

const char *GetCryptoErrorMessage(int code)
{
    const auto &map = errorMessageMap();
    const auto it = map.find(code);
    // Codes missing from the table give "-" rather than null, so callers can print the result
    // directly.
    return it == map.end() ? "-" : it->second;
}

void InitErrorMessageMap()
{
    for (const auto &row : arrErrMsgs)
        errorMessageMap()[row.code] = row.text;
}

void CofferHandleError(const char *, signed char, const char *, int) {}

// Only space, tab, CR and LF count; other control characters are kept.
signed char is_white_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Trims in place, trailing end first and then leading. For "  ab \n" the length drops from 6 to 4,
// start becomes 2, and "ab" is moved to the front. An all-blank or empty string ends up as "".
void trim_string(char *text)
{
    if (!text)
        return;
    size_t length = std::strlen(text);
    while (length && is_white_space(text[length - 1]))
        --length;
    size_t start = 0;
    while (start < length && is_white_space(text[start]))
        ++start;
    std::memmove(text, text + start, length - start);
    text[length - start] = '\0';
}

void ReverseBytes(unsigned char *buffer, unsigned int length)
{
    // Zero or one byte is already its own reverse.
    if (!buffer || length < 2)
        return;
    for (unsigned int i = 0, j = length - 1; i < j; ++i, --j) {
        const unsigned char t = buffer[i];
        buffer[i] = buffer[j];
        buffer[j] = t;
    }
}

// Splits text into pairs and hands each one to callback as half-open [begin, end) ranges for key
// and value; nothing is terminated or copied. With ';' and '=', "a=1;;b" gives (a, 1), skips the
// empty pair, and gives (b, "") at the end. A key with no separator gets an empty value, and a
// leading '=' gives an empty key. Within a value only pairSeparator ends the pair, so "a=b=c"
// yields the value "b=c".
void KeyValueParserUtil(char *text, char pairSeparator, char keyValueSeparator, KeyValueCallback callback,
                        void *context)
{
    if (!text || !callback)
        return;
    enum class State { Between, Key, AfterSeparator, Value } state = State::Between;
    char *keyStart = nullptr, *keyEnd = nullptr, *valueStart = nullptr;
    char *p = text;
    for (; *p; ++p) {
        const char c = *p;
        switch (state) {
        case State::Between:
            if (c == pairSeparator)
                break;
            keyStart = p;
            if (c == keyValueSeparator) {
                keyEnd = p;
                state = State::AfterSeparator;
            } else {
                state = State::Key;
            }
            break;
        case State::Key:
            if (c == pairSeparator) {
                callback(keyStart, p, p, p, context);
                state = State::Between;
            } else if (c == keyValueSeparator) {
                keyEnd = p;
                state = State::AfterSeparator;
            }
            break;
        case State::AfterSeparator:
            if (c == pairSeparator) {
                callback(keyStart, keyEnd, p, p, context);
                state = State::Between;
            } else {
                valueStart = p;
                state = State::Value;
            }
            break;
        case State::Value:
            if (c == pairSeparator) {
                callback(keyStart, keyEnd, valueStart, p, context);
                state = State::Between;
            }
            break;
        }
    }
    // Input that ends without a closing pair separator still delivers its last pair, with p at the
    // terminating zero as the end.
    switch (state) {
    case State::Between:
        break;
    case State::Key:
        callback(keyStart, p, p, p, context);
        break;
    case State::AfterSeparator:
        callback(keyStart, keyEnd, p, p, context);
        break;
    case State::Value:
        callback(keyStart, keyEnd, valueStart, p, context);
        break;
    }
}

namespace {

// Walks the PEM blocks of a file; onBlock gets each block's Base64 text and
// answers whether to go on.
template <typename OnBlock>
bool forEachPemBlock(const char *fileName, OnBlock onBlock)
{
    // Returns false only when the file cannot be opened. Stopping early because onBlock said no
    // still returns true.
    FILE *file = fileName ? std::fopen(fileName, "r") : nullptr;
    if (!file) {
        char message[1200];
        std::snprintf(message, sizeof message, "Can't open file : %s", fileName ? fileName : "(null)");
        COFFER_REPORT(kUnit, message);
        return false;
    }
    char line[1024];
    bool inBlock = false;
    std::string block;
    while (std::fgets(line, sizeof line, file)) {
        if (!inBlock) {
            // Lines outside a block are ignored, so text around the certificates is skipped.
            if (std::strstr(line, "-BEGIN CERTIFICATE-")) {
                inBlock = true;
                block.clear();
            }
        } else if (std::strstr(line, "-BEGIN CERTIFICATE-")) {
            // A second BEGIN line inside a block is skipped, and the block goes on collecting.
            continue;
        } else if (std::strstr(line, "-END CERTIFICATE-")) {
            inBlock = false;
            if (!onBlock(block))
                break;
        } else {
            // Body lines are appended with their newlines, so the text handed on still holds line
            // breaks for DecodeBase64.
            block += line;
        }
    }
    std::fclose(file);
    return true;
}

} // namespace

signed char ReadPEMCertificates(const char *fileName, unsigned int *pCount, _NBLOB *pCerts)
{
    if (!pCount)
        return false;
    // On entry *pCount is the capacity of pCerts. With no array the capacity is 0, so the first
    // block in the file already counts as too many.
    const unsigned int capacity = pCerts ? *pCount : 0;
    unsigned int read = 0;
    bool tooSmall = false;
    const bool opened = forEachPemBlock(fileName, [&](const std::string &text) {
        if (read >= capacity) {
            tooSmall = true;
            return false;
        }
        unsigned int length = 0;
        unsigned char *der = DecodeBase64(text.c_str(), unsigned(text.size()), &length);
        // A block that fails to decode still takes a slot, with null data and size 0, and is
        // counted in *pCount.
        pCerts[read].data = der;
        pCerts[read].size = der ? length : 0;
        ++read;
        return true;
    });
    if (tooSmall) {
        COFFER_REPORT(kUnit, "Certificate buffer is too small");
        // Blobs already filled are freed and the count reset, so a caller gets nothing back from a
        // file with too many blocks.
        for (unsigned int i = 0; i < read; ++i)
            FreeBlob(&pCerts[i]);
        *pCount = 0;
        return false;
    }
    *pCount = read;
    return opened;
}

signed char ReadPEMCertificate(const char *fileName, unsigned char **ppData, unsigned int *pLength)
{
    if (!ppData || !pLength)
        return false;
    // Keeps the first block only, because the callback stops the walk. A file with no block
    // returns true and leaves *ppData untouched.
    return forEachPemBlock(fileName, [&](const std::string &text) {
        unsigned int length = 0;
        *ppData = DecodeBase64(text.c_str(), unsigned(text.size()), &length);
        *pLength = *ppData ? length : 0;
        return false;
    });
}

size_t convert_charset_iconv(const char *fromCharset, const char *toCharset, const char *input,
                             size_t inputLength, char *output, size_t outputSize)
{
    // Returns the total converted length in bytes, not counting a terminator, or size_t(-1) on
    // failure. The output is zeroed first, so a result shorter than outputSize is zero-terminated.
    const size_t failed = size_t(-1);
    if (!fromCharset || !toCharset || !output || outputSize == 0 || (!input && inputLength)) {
        COFFER_REPORT(kUnit, "Can't convert charset");
        return failed;
    }
    std::memset(output, 0, outputSize);
    iconv_t cd = iconv_open(toCharset, fromCharset);
    if (cd == iconv_t(-1)) {
        COFFER_REPORT(kUnit, "Can't convert charset");
        return failed;
    }
    char *in = const_cast<char *>(input);
    size_t inLeft = inputLength;
    size_t total = 0;
    bool flushing = false;
    for (;;) {
        // Each pass writes from the start of output, so output keeps what fits while total adds up
        // every byte produced.
        char *out = output;
        size_t outLeft = outputSize;
        // The first phase converts the input. Once it succeeds, a second call with null input
        // flushes any pending shift state, and then the loop ends.
        const size_t rc = flushing ? iconv(cd, nullptr, nullptr, &out, &outLeft)
                                   : iconv(cd, &in, &inLeft, &out, &outLeft);
        const size_t produced = outputSize - outLeft;
        total += produced;
        if (rc != size_t(-1)) {
            if (flushing)
                break;
            flushing = true;
            continue;
        }
        // A full buffer: go on from its start, only to count the total length.
        // A buffer too small for even one character would never progress.
        if (errno == E2BIG && produced > 0)
            continue;
        iconv_close(cd);
        // What was converted before the fault is no result: give none.
        std::memset(output, 0, outputSize);
        COFFER_REPORT(kUnit, "Can't convert charset");
        return failed;
    }
    iconv_close(cd);
    return total;
}

size_t _coffer_wcslen(const unsigned short *text)
{
    size_t n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

unsigned short *_coffer_wcsdup(const unsigned short *text)
{
    if (!text)
        return nullptr;
    const size_t bytes = (_coffer_wcslen(text) + 1) * sizeof(unsigned short);
    auto *copy = static_cast<unsigned short *>(std::malloc(bytes));
    if (copy)
        std::memcpy(copy, text, bytes);
    return copy;
}

char *UTF16toANSI(const unsigned short *text, const char *charset)
{
    if (!text)
        return nullptr;
    const char *target = charset ? charset : "UTF-8";
    // The input is counted in 16-bit units and converted as UTF-16LE bytes. The first guess is
    // three output bytes per unit plus a terminator: 4 units give 8 input bytes and a 13-byte
    // buffer.
    const size_t inBytes = _coffer_wcslen(text) * 2;
    size_t size = inBytes / 2 * 3 + 1;
    auto *out = static_cast<char *>(std::malloc(size));
    if (!out)
        return nullptr;
    const size_t n = convert_charset_iconv("UTF-16LE", target, reinterpret_cast<const char *>(text), inBytes,
                                           out, size);
    if (n == size_t(-1))
        return out; // zeroed by the conversion: an empty string
    // When the target charset needed more room, the buffer grows to the reported length plus a
    // terminator and the conversion runs again from the start.
    if (n + 1 > size) {
        size = n + 1;
        auto *bigger = static_cast<char *>(std::realloc(out, size));
        if (!bigger) {
            std::free(out);
            return nullptr;
        }
        out = bigger;
        if (convert_charset_iconv("UTF-16LE", target, reinterpret_cast<const char *>(text), inBytes, out, size)
            == size_t(-1))
            out[0] = '\0';
    }
    return out;
}

unsigned short *ANSItoUTF16(const char *text, const char *charset)
{
    if (!text)
        return nullptr;
    const char *source = charset ? charset : "UTF-8";
    const size_t inBytes = std::strlen(text);
    // Two output bytes per input byte plus a 2-byte terminator: "abc" gives an 8-byte buffer, and
    // its 6 bytes of UTF-16LE leave room for the terminator.
    const size_t size = inBytes * 2 + 2;
    auto *out = static_cast<unsigned short *>(std::malloc(size));
    if (!out)
        return nullptr;
    const size_t n = convert_charset_iconv(source, "UTF-16LE", text, inBytes, reinterpret_cast<char *>(out), size);
    // A result that would not leave room for the terminator was cut: give none.
    if (n == size_t(-1) || n > size - 2)
        std::memset(out, 0, size);
    return out;
}

char *UTF16toUTF8(const unsigned short *text) { return UTF16toANSI(text, nullptr); }

unsigned short *UTF8toUTF16(const char *text) { return ANSItoUTF16(text, nullptr); }

// Prints each byte as two hex digits and a colon. Each line starts with four spaces, and a line
// ends after bytesPerLine bytes or after the last byte.
void PrintBytes(const unsigned char *bytes, unsigned int count, unsigned int bytesPerLine)
{
    if (!bytes || bytesPerLine == 0)
        return;
    for (unsigned int i = 0; i < count; ++i) {
        if (i % bytesPerLine == 0)
            std::printf("    ");
        std::printf("%02x:", bytes[i]);
        if (i % bytesPerLine == bytesPerLine - 1 || i + 1 == count)
            std::printf("\n");
    }
}

signed char MyReadFile(const char *path, unsigned char **ppData, unsigned int *pLength)
{
    if (!path || !ppData || !pLength)
        return false;
    FILE *file = std::fopen(path, "rb");
    if (!file)
        return false;
    std::string content;
    char chunk[65536];
    size_t n;
    // The whole file is collected in memory before anything is allocated for the caller, so a read
    // error leaves *ppData and *pLength untouched.
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        content.append(chunk, n);
    const bool readError = std::ferror(file);
    std::fclose(file);
    // The cap keeps the length, plus the extra zero byte, within unsigned int.
    if (readError || content.size() > UINT32_MAX - 1)
        return false;
    auto *data = static_cast<unsigned char *>(std::malloc(content.size() + 1));
    if (!data)
        return false;
    std::memcpy(data, content.data(), content.size());
    // One zero byte past the end, not counted in *pLength, so text content can be used as a C
    // string. An empty file gives a one-byte buffer and length 0.
    data[content.size()] = 0;
    *ppData = data;
    *pLength = unsigned(content.size());
    return true;
}

signed char MyWriteFile(const char *path, const unsigned char *data, unsigned int length)
{
    if (!path || (!data && length))
        return false;
    FILE *file = std::fopen(path, "wb");
    if (!file)
        return false;
    // Zero length writes nothing, so the file is created or truncated to empty. Success also needs
    // the flush and the close to work, so late write errors are not missed.
    const bool written = (length == 0 || std::fwrite(data, 1, length, file) == length) && std::fflush(file) == 0;
    return std::fclose(file) == 0 && written;
}

signed char MyWriteFile(const char *path, const _NBLOB *pBlob)
{
    if (!pBlob)
        return false;
    return MyWriteFile(path, pBlob->data, pBlob->size);
}
