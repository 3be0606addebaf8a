/*
 * Keeps the list of ciphers that this library prefers and the linked OpenSSL provides, built
 * lazily. Init resets everything and marks the list pending, and the first GetAlgorithms then
 * builds it once. IsSupportedAlgorithm and GetMostStrongAlgorithm answer from the built set or,
 * while it is pending, by probing one cipher. Before Init nothing is pending and the list is
 * empty, so every algorithm reads as unsupported.
 */
#include "coffer.h"

#include "coffer_private.h"
#include "coffer_session_util.h"
#include "crypt_util.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <mutex>

using namespace coffer_detail;

namespace {
constexpr const char *kUnit = "coffer";
}

CCofferContext::CCofferContext()
    : m_Algorithms{0, nullptr}
    , m_pSupportedAlgs(nullptr)
    , m_nSupportedAlgs(0)
    , m_bListPending(false)
{
}

CCofferContext::~CCofferContext() { std::free(m_pSupportedAlgs); }

// Calling Init again frees the old list and marks a fresh one pending.
signed char CCofferContext::Init(signed char)
{
    std::free(m_pSupportedAlgs);
    m_pSupportedAlgs = nullptr;
    m_nSupportedAlgs = 0;
    m_Algorithms = {0, nullptr};
    m_AlgSet.clear();
    m_bListPending.store(true, std::memory_order_release);
    return true;
}

_COFFER_ALGORITHMS *CCofferContext::GetAlgorithms()
{
    if (!m_bListPending.load(std::memory_order_acquire))
        return &m_Algorithms;
    // A context shared by sessions on several threads is listed once.
    static std::mutex listing;
    // The mutex is static and shared by every context. The flag is checked again under the lock so
    // only the first caller builds the list.
    std::lock_guard<std::mutex> lock(listing);
    if (m_bListPending.load(std::memory_order_relaxed)) {
        ALG_ID *supported = nullptr;
        unsigned int count = 0;
        // On failure the list stays empty: the exchange then finds no algorithm.
        if (openssl_GetSupportedAlgs(gPreferAlgOrder, kPreferAlgCount, &supported, &count)) {
            m_pSupportedAlgs = supported;
            m_nSupportedAlgs = count;
            m_Algorithms = {uint16_t(count), supported};
            m_AlgSet.insert(supported, supported + count);
        }
        m_bListPending.store(false, std::memory_order_release);
    }
    return &m_Algorithms;
}

signed char CCofferContext::IsSupportedAlgorithm(ALG_ID algId)
{
    if (!m_bListPending.load(std::memory_order_acquire))
        return m_AlgSet.count(algId) != 0;
    // What the list would hold: a preferred algorithm this OpenSSL has.
    return std::find(std::begin(gPreferAlgOrder), std::end(gPreferAlgOrder), algId) != std::end(gPreferAlgOrder)
        && coffer_cipher(algId) != nullptr;
}

_NBLOB *CCofferContext::GetAlgorithmList()
{
    // Builds a pending list first, so this also works right after Init.
    GetAlgorithms();
    if (m_nSupportedAlgs == 0) {
        COFFER_REPORT(kUnit, "There is no available algorithms. Maybe context wasn't initizlized.");
        return nullptr;
    }
    auto *raw = static_cast<unsigned char *>(std::malloc(4 * size_t(m_nSupportedAlgs)));
    if (!raw)
        return nullptr;
    for (uint32_t i = 0; i < m_nSupportedAlgs; ++i)
        writeBE32(raw + 4 * i, m_pSupportedAlgs[i]);
    return coffer_blob_in_type(raw, 4 * m_nSupportedAlgs, COFFER_BLOB_BASE64);
}

ALG_ID CCofferContext::GetMostStrongAlgorithm(const _COFFER_ALGORITHMS *pAlgs)
{
    if (!pAlgs || !pAlgs->pAlgIDs)
        return 0;
    // The library's preference order decides, not the order in pAlgs: if both AES_256 and 3DES are
    // offered, AES_256 wins whichever comes first.
    for (ALG_ID preferred : gPreferAlgOrder) {
        if (!IsSupportedAlgorithm(preferred))
            continue;
        for (unsigned int i = 0; i < pAlgs->count; ++i)
            if (pAlgs->pAlgIDs[i] == preferred)
                return preferred;
    }
    return 0;
}

void CCofferContext::ClearAll() { openssl_final(); }
