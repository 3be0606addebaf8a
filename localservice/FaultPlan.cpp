/*
 * Holds test-fault rules: sets of command words for each fault kind, throttle rates and delays for
 * each word, and a trickle switch. add parses a comma-separated rule string into a copy and
 * commits it only when every rule parses, so a bad string leaves the plan unchanged. Sessions ask
 * actionFor which action a command word triggers, and throttlePace how to pace a throttled answer.
 */
#include "FaultPlan.h"

#include <QRegularExpression>

#include <algorithm>
#include <climits>

namespace localservice {

// These are the only command words an oversize rule accepts.
const QStringList &FaultPlan::bodyReplyWords()
{
    static const QStringList words{QStringLiteral("NCPT"), QStringLiteral("LIN4"),
                                   QStringLiteral("CONF")};
    return words;
}

// A fixed block of CRLF-ended lines that are not valid commands, written ahead of the real answer
// by the Garbage action.
QByteArray FaultPlan::garbageLines()
{
    return QByteArray("\xff\xfe\xfd garbage\r\n"
                      "ZZZZ 1 not a command\r\n"
                      "\r\n"
                      "list 1\r\n"
                      "PVER\r\n");
}

QString FaultPlan::add(const QString &rules)
{
    static const QRegularExpression word(QStringLiteral("^[A-Z0-9]{4}$"));
    FaultPlan next = *this;
    const QStringList parts = rules.split(QLatin1Char(','));
    for (const QString &raw : parts) {
        const QString rule = raw.trimmed();
        // trickle takes no command word and applies to the whole plan.
        if (rule == QLatin1String("trickle")) {
            next.mTrickle = true;
            continue;
        }
        const qsizetype colon = rule.indexOf(QLatin1Char(':'));
        // A rule with no colon or an empty kind is refused; an empty rule from a doubled or
        // trailing comma fails here too.
        if (colon <= 0)
            return QStringLiteral("fault \"%1\": expected KIND:COMMAND or trickle").arg(rule);
        const QString kind = rule.left(colon);
        QString command = rule.mid(colon + 1);
        // throttle without its own rate uses kThrottleBytesPerSecond, e.g. "throttle:REQS" as
        // against "throttle:REQS:500", which stores 500 under REQS.
        int rate = kThrottleBytesPerSecond;
        if (kind == QLatin1String("throttle") && command.contains(QLatin1Char(':'))) {
            bool ok = false;
            rate = command.section(QLatin1Char(':'), 1).toInt(&ok);
            if (!ok || rate <= 0)
                return QStringLiteral("fault \"%1\": the rate is a positive number of bytes a second").arg(rule);
            command = command.section(QLatin1Char(':'), 0, 0);
        }
        int delay = 0;
        if (kind == QLatin1String("delay")) {
            bool ok = false;
            // delay needs its milliseconds: "delay:AUTH:250" stores 250 under AUTH.
            delay = command.section(QLatin1Char(':'), 1).toInt(&ok);
            if (!command.contains(QLatin1Char(':')) || !ok || delay <= 0)
                return QStringLiteral("fault \"%1\": expected delay:COMMAND:MILLISECONDS (a positive number)").arg(rule);
            command = command.section(QLatin1Char(':'), 0, 0);
        }
        // What remains must be exactly four capitals or digits, so an extra ":x" on any other kind
        // fails here.
        if (!word.match(command).hasMatch())
            return QStringLiteral("fault \"%1\": \"%2\" is not a four-letter command word")
                .arg(rule, command);
        // The sets ignore a repeated word, while the throttle and delay maps keep the last value
        // given.
        if (kind == QLatin1String("drop"))
            next.mDrop.insert(command);
        else if (kind == QLatin1String("silent"))
            next.mSilent.insert(command);
        else if (kind == QLatin1String("garbage"))
            next.mGarbage.insert(command);
        else if (kind == QLatin1String("oversize")) {
            if (!bodyReplyWords().contains(command))
                return QStringLiteral("fault \"%1\": only the answers to %2 carry a body")
                    .arg(rule, bodyReplyWords().join(QLatin1String(", ")));
            next.mOversize.insert(command);
        } else if (kind == QLatin1String("stall"))
            next.mStall.insert(command);
        else if (kind == QLatin1String("drip"))
            next.mDrip.insert(command);
        else if (kind == QLatin1String("throttle"))
            next.mThrottle.insert(command, rate);
        else if (kind == QLatin1String("delay"))
            next.mDelay.insert(command, delay);
        else
            return QStringLiteral("fault \"%1\": unknown kind \"%2\" (drop, silent, garbage, "
                                  "oversize, stall, drip, throttle, delay, trickle)")
                .arg(rule, kind);
    }
    *this = next;
    return {};
}

FaultPlan::Action FaultPlan::actionFor(const QString &word) const
{
    // A word in several sets gets the first match in this order, from Drop down to Delay.
    if (mDrop.contains(word))
        return Action::Drop;
    if (mSilent.contains(word))
        return Action::Silent;
    if (mGarbage.contains(word))
        return Action::Garbage;
    if (mOversize.contains(word))
        return Action::Oversize;
    if (mStall.contains(word))
        return Action::Stall;
    if (mDrip.contains(word))
        return Action::Drip;
    if (mThrottle.contains(word))
        return Action::Throttle;
    if (mDelay.contains(word))
        return Action::Delay;
    return Action::None;
}

FaultPlan::Pace FaultPlan::throttlePace(int bytesPerSecond)
{
    // A rate below 1 is treated as 1.
    const qint64 rate = qMax(1, bytesPerSecond);
    // The bytes sent each tick are the rate spread over kThrottleIntervalMs, and never fewer than
    // 1.
    const qint64 bytes = std::clamp<qint64>(rate * kThrottleIntervalMs / 1000, 1, INT_MAX);
    // The interval fits the whole bytes a tick to the rate.
    const qint64 interval = qMax<qint64>(1, (2000 * bytes + rate) / (2 * rate));
    return {int(qMin<qint64>(interval, INT_MAX)), int(bytes)};
}

bool FaultPlan::isEmpty() const
{
    // Trickle alone is enough to make the plan non-empty.
    return !mTrickle && mDrop.isEmpty() && mSilent.isEmpty() && mGarbage.isEmpty()
        && mOversize.isEmpty() && mStall.isEmpty() && mDrip.isEmpty() && mThrottle.isEmpty()
        && mDelay.isEmpty();
}

} // namespace localservice
