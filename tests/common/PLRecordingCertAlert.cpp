/*
 * Records each certificate request in order and answers with the next scripted value, or Stop once
 * the script runs out.
 */
#include "PLRecordingCertAlert.h"

namespace parley {

int PLRecordingCertAlert::showWindowWithMessage(const QString &message, const QList<QByteArray> &certificates,
                                                int code)
{
    mRequests.append({message, certificates, code});
    return mAnswers.isEmpty() ? int(Stop) : mAnswers.takeFirst();
}

} // namespace parley
