// DER decoding, CAPICOM decryption, ticket opening and cookie opening.

#include "MsgCookie.h"
#include "asn1.h"
#include "capicom.h"
#include "coticket.h"

#include "BenchRun.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Seals `content` under a fixed secret with AES-128 into raw DER and copies it into a vector it
// owns, so the blob can be destroyed at once and each benchmark works on plain bytes.
std::vector<uint8_t> sealedCapicom(const std::string &content)
{
    NCAPICOM::EncryptedData data(nullptr, nullptr);
    data.SetSecret("password");
    data.SetContent(content.c_str());
    data.SetAlgorithm(COFFER_ALG_AES_128);
    _NBLOB *der = data.Encrypt(COFFER_BLOB_RAW, 0);
    std::vector<uint8_t> bytes(der->data, der->data + der->size);
    DestroyBlob(der);
    return bytes;
}

void BM_Asn1Decode(benchmark::State &state)
{
    // The content is range(0) 'x' characters, so the 16 and 4096 arguments give a small and a
    // large sealed input.
    const auto der = sealedCapicom(std::string(size_t(state.range(0)), 'x'));
    uint32_t whole = uint32_t(der.size());
    // One decode outside the timing: if the bytes do not decode, the run is skipped rather than
    // timing failures.
    if (!std::unique_ptr<ASN1::Object>(ASN1::Object::Decode(der.data(), &whole, nullptr)))
        return state.SkipWithError("the sealed data did not decode");
    for (auto _ : state) {
        // A fresh size on each pass, since Decode is handed its address.
        uint32_t size = uint32_t(der.size());
        // The unique_ptr frees each decoded object within the pass, so freeing is part of the
        // measured cost.
        std::unique_ptr<ASN1::Object> object(ASN1::Object::Decode(der.data(), &size, nullptr));
        benchmark::DoNotOptimize(object.get());
    }
    // Bytes are counted as the DER's size, not the content's.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(der.size()));
}
BENCHMARK(BM_Asn1Decode)->Arg(16)->Arg(4096);

void BM_CapicomDecrypt(benchmark::State &state)
{
    const auto der = sealedCapicom(std::string(size_t(state.range(0)), 'x'));
    {
        NCAPICOM::EncryptedData data(nullptr, nullptr);
        data.SetSecret("password");
        if (!data.Decrypt(der.data(), unsigned(der.size()), COFFER_BLOB_RAW))
            return state.SkipWithError("the sealed data did not open");
    }
    for (auto _ : state) {
        // A new object and secret on each pass, so setup is timed along with the decryption.
        NCAPICOM::EncryptedData data(nullptr, nullptr);
        data.SetSecret("password");
        benchmark::DoNotOptimize(data.Decrypt(der.data(), unsigned(der.size()), COFFER_BLOB_RAW));
    }
}
BENCHMARK(BM_CapicomDecrypt)->Arg(16)->Arg(4096);

void BM_TicketOpen(benchmark::State &state)
{
    COTICKET::CoTicket maker;
    maker.setProperty("user", "kim@example");
    maker.setProperty("session", "0123456789abcdef");
    const std::string ticket = maker.getTicket("password", 3600, true);
    // A throwaway reader proves the ticket opens before any timing; otherwise the benchmark is
    // skipped.
    if (!COTICKET::CoTicket().setTicket("password", ticket.c_str(), true))
        return state.SkipWithError("the ticket did not open");
    for (auto _ : state) {
        // A new reader each pass, so no state from the last opening carries over.
        COTICKET::CoTicket reader;
        benchmark::DoNotOptimize(reader.setTicket("password", ticket.c_str(), true));
    }
}
BENCHMARK(BM_TicketOpen);

void BM_MsgCookieOpen(benchmark::State &state)
{
    MSGCOOKIE::MsgCookie cookie(1234567890123ULL, 42);
    std::string sealed;
    // Sealed once here; only the opening is timed.
    cookie.encrypt(sealed, true);
    if (!MSGCOOKIE::MsgCookie().decrypt(sealed))
        return state.SkipWithError("the cookie did not open");
    for (auto _ : state) {
        MSGCOOKIE::MsgCookie opened;
        benchmark::DoNotOptimize(opened.decrypt(sealed));
    }
}
BENCHMARK(BM_MsgCookieOpen);

} // namespace

// All four benchmarks registered above run through runBenchmarks with the command-line arguments.
int main(int argc, char **argv) { return parley::bench::runBenchmarks(argc, argv); }
