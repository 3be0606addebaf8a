/*
 * Decides what a press of the link button means. It keeps, per service, the number of the last
 * link or unlink request, plus a waiter context that exists only while a sent request is
 * outstanding. Result and error replies are matched against those numbers by their parsed "tid".
 * Every result ends the wait; an error ends it only when matched.
 */
#include "AccountLinking.h"

#include <optional>

namespace parley {

namespace {

std::optional<qint32> parseTid(const QString &tid)
{
    // Text that is not a whole number, such as an empty "tid", gives no number, and the reply is
    // ignored.
    bool ok = false;
    const qint32 value = tid.toInt(&ok);
    return ok ? std::optional<qint32>(value) : std::nullopt;
}

} // namespace

AccountLinking::Press AccountLinking::pressLink(bool signedIn, bool linked, const QString &id,
                                                const QString &password) const
{
    // Waiting is checked first, so an unlink question never opens while a request is out. Linked
    // comes before the field check, so unlinking needs no ID or password.
    if (isWaiting() || !signedIn)
        return Press::Ignore;
    if (linked)
        return Press::AskUnlink;
    if (id.isEmpty() || password.isEmpty())
        return Press::MissingFields;
    return Press::Link;
}

void AccountLinking::requested(Service service, qint32 tid)
{
    (service == Service::Orchard ? mOrchardTID : mVelaTID) = tid;
    // Only a request that went out is waited for; otherwise the button would
    // stay dead until the window closes.
    if (tid != -1)
        mWait = std::make_unique<QObject>();
}

void AccountLinking::linkRequested(Service service, qint32 tid)
{
    // mIsCoupling follows only the Vela direction; cprfResult reports it as the link state outside
    // Vela mode.
    if (service == Service::Vela)
        mIsCoupling = true;
    requested(service, tid);
}

void AccountLinking::unlinkRequested(Service service, qint32 tid)
{
    if (service == Service::Vela)
        mIsCoupling = false;
    requested(service, tid);
}

AccountLinking::Result AccountLinking::cprfResult(bool velaMode, bool signedIn, const QString &tid,
                                                  const QString &orcmn)
{
    // Any result ends the wait, whoever asked.
    requestEnded();
    if (!signedIn)
        return {};
    const std::optional<qint32> number = parseTid(tid);
    if (!number)
        return {};
    Result result;
    if (velaMode) {
        // Number 0 is accepted beside the kept number. In Vela mode the link counts as made when
        // orcmn is neither empty nor "%00".
        if (*number != mOrchardTID && *number != 0)
            return {};
        result.handled = true;
        result.linked = !orcmn.isEmpty() && orcmn != QLatin1String("%00");
        result.alertKey = result.linked ? QStringLiteral("OrchardCoupleOKMsg") : QStringLiteral("OrchardCoupleCancelMsg");
        return result;
    }
    // For example, tid "5" with mVelaTID 5 and mIsCoupling true gives handled, linked and
    // OrchardCoupleOKMsg, while tid "0" gives handled and linked with no alert.
    if (*number != mVelaTID && *number != 0)
        return {};
    result.handled = true;
    result.linked = mIsCoupling;
    // A result nobody here asked for changes the pane silently.
    if (*number != 0)
        result.alertKey = mIsCoupling ? QStringLiteral("OrchardCoupleOKMsg") : QStringLiteral("VelaCoupleCancelMsg");
    return result;
}

QString AccountLinking::errorReceived(const QString &tid, const QString &errorCode)
{
    const std::optional<qint32> number = parseTid(tid);
    if (!number)
        return {};
    // Checked first, so a number equal to both kept numbers (both 0 before any request) counts as
    // the Orchard request's. Its errors end the wait silently.
    if (*number == mOrchardTID) {
        requestEnded();
        return {};
    }
    // Of the Vela request's errors, only code "309" is shown; any other leaves the wait to the
    // request's end.
    if (*number == mVelaTID && errorCode == QLatin1String("309")) {
        requestEnded();
        return QStringLiteral("VelaComCoupleErrMsg");
    }
    return {};
}

} // namespace parley
