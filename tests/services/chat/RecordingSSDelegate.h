/*
 * Records each callback a switchboard session makes to its delegate as a name and an info map, in
 * call order, so tests can check which events the session raised and with what data. Callbacks
 * that carry an info map store it as given. The disconnect, remote-connect and will-close
 * callbacks store an empty map. The lines-may-not-have-arrived callback stores its count under
 * "count".
 */
#pragma once

// Writes down every call a switchboard session makes to its delegate.

#include "ChatDoubles.h"
#include "Sessions/PLSSSessionDelegate.h"

namespace parley::test {

class RecordingSSDelegate : public PLSSSessionDelegate
{
public:
// Each expansion overrides one callback, ignores the session pointer and appends the stringized
// method name; the macro is undefined after use.
#define PL_RECORD(method)                                                                                              \
    void method(PLSSSession *, const QVariantMap &info) override { calls.append({QStringLiteral(#method), info}); }
    PL_RECORD(ssSessionActivated)
    PL_RECORD(ssSessionNcptPublicKeyReceived)
    PL_RECORD(ssSessionPublicKeyReceived)
    PL_RECORD(ssSessionUserReceived)
    PL_RECORD(ssSessionJoinReceived)
    PL_RECORD(ssSessionUserQuitReceived)
    PL_RECORD(ssSessionMessageReceived)
    PL_RECORD(ssSessionAwayMessageReceived)
    PL_RECORD(ssSessionInkMessageReceived)
    PL_RECORD(ssSessionTypingInfoReceived)
    PL_RECORD(ssSessionSpshMsgReceived)
    PL_RECORD(ssSessionAnimiconReceived)
    PL_RECORD(ssSessionAnimiconAck)
    PL_RECORD(ssSessionRequestFileTransferReceived)
    PL_RECORD(ssSessionNackFileTransferReceived)
    PL_RECORD(ssSessionCancelFileTransferReceived)
    PL_RECORD(ssSessionErrorReceived)
#undef PL_RECORD
    void ssSessionWillDisconnect(PLSSSession *) override { calls.append({QStringLiteral("ssSessionWillDisconnect"), {}}); }
    void ssSessionDidDisconnect(PLSSSession *) override { calls.append({QStringLiteral("ssSessionDidDisconnect"), {}}); }
    void ssSessionRemoteConnected(PLSSSession *) override { calls.append({QStringLiteral("ssSessionRemoteConnected"), {}}); }
    void ssSessionWillCloseReceived(PLSSSession *) override { calls.append({QStringLiteral("ssSessionWillCloseReceived"), {}}); }
    void ssSessionLinesMayNotHaveArrived(PLSSSession *, int count) override
    {
        calls.append({QStringLiteral("ssSessionLinesMayNotHaveArrived"), {{QStringLiteral("count"), count}}});
    }

    // Only the names, in recording order, so a test can compare a whole sequence at once.
    QStringList names() const
    {
        QStringList list;
        for (const Call &call : calls)
            list.append(call.first);
        return list;
    }

    // Every recorded call, oldest first; it is public so tests can read it directly.
    QList<Call> calls;
};

} // namespace parley::test
