/*
 * Publishes the installed alert through an atomic pointer, using release on store and acquire on
 * load. An atomic open flag lets ask() show at most one window at a time, across threads or in
 * nested calls.
 */
#include "PLCertAlert.h"

#include <coffer_verify.h>

#include <atomic>

namespace parley {

namespace {
std::atomic<PLCertAlert *> gAlert{nullptr};
std::atomic<bool> gAlertOpen{false};
} // namespace

PLCertAlert::~PLCertAlert() = default;

bool PLCertAlert::isRefused(int code) { return code == COFFER_TRUST_INVALID || code == COFFER_TRUST_FATAL; }

PLCertAlert *PLCertAlert::shared() { return gAlert.load(std::memory_order_acquire); }

void PLCertAlert::setShared(PLCertAlert *alert) { gAlert.store(alert, std::memory_order_release); }

int PLCertAlert::ask(const QString &message, const QList<QByteArray> &certificates, int code)
{
    PLCertAlert *alert = shared();
    if (!alert)
        return Stop;
    bool expected = false;
    // Only the caller that flips the flag from false to true shows the window; the flag is cleared
    // once that window answers.
    if (!gAlertOpen.compare_exchange_strong(expected, true))
        return Stop;
    const int answer = alert->showWindowWithMessage(message, certificates, code);
    gAlertOpen.store(false);
    return answer;
}

} // namespace parley
