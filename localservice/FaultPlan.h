#pragma once

// Misbehaviour on request, so that tests can watch the client cope with a
// server that drops the line, trickles its bytes, talks rubbish or goes quiet.
//
// A plan is built from rules such as "drop:LIN4", "silent:CONF",
// "garbage:GLST", "oversize:CONF", "stall:LIN4", "drip:LIN4",
// "throttle:LIST" (or "throttle:LIST:20000", in bytes a second),
// "delay:LIN4:45000" (in milliseconds) and "trickle"; the word names the
// client command at which the fault strikes.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace localservice {

class FaultPlan {
public:
    enum class Action {
        None,
        Drop,     // close the connection instead of answering
        Silent,   // from this command on, read everything and answer nothing
        Garbage,  // send undecodable lines before the answer
        Oversize, // announce a body far beyond any sane length
        Stall,    // send the first half of the answer, then nothing more
        Drip,     // from this answer on, one byte every kDripIntervalMs
        Throttle, // from this answer on, throttleRate() bytes a second
        Delay,    // this answer, and what follows it, goes out delayMs() late
    };

    // Adds one rule, or several separated by commas. Answers an error text
    // (empty on success); a bad rule leaves the plan unchanged.
    QString add(const QString &rules);

    // What to do when the client sends `word` (first matching fault wins in the
    // order Drop, Silent, Garbage, Oversize, Stall, Drip, Throttle, Delay).
    Action actionFor(const QString &word) const;
    // The bytes a second of a throttled answer to `word`.
    int throttleRate(const QString &word) const { return mThrottle.value(word, kThrottleBytesPerSecond); }
    // How late a delayed answer to `word` goes out, in milliseconds.
    int delayMs(const QString &word) const { return mDelay.value(word, 0); }
    // How a throttled connection writes `bytesPerSecond`: so many bytes at a
    // time, so far apart (about kThrottleIntervalMs; one byte at a time, as
    // far apart as the rate asks, below a byte a tick).
    struct Pace {
        int intervalMs = kThrottleIntervalMs;
        int bytesPerTick = 1;
    };
    static Pace throttlePace(int bytesPerSecond);
    // Every written byte goes out on its own.
    bool trickle() const { return mTrickle; }
    bool isEmpty() const;

    // The commands whose answers carry a body, the only ones "oversize" fits.
    static const QStringList &bodyReplyWords();
    // Lines that no client can decode: bytes that are not UTF-8, an unknown
    // word, an empty line, a lower-case word, a word without a tid.
    static QByteArray garbageLines();
    // The body length announced by an oversized answer.
    static constexpr qint64 kOversizeLength = 2147483647;
    // The pause between the bytes of a dripping answer.
    static constexpr int kDripIntervalMs = 100;
    // A throttled answer's bytes a second when the rule names none (a slow
    // but steady link), and how often they go out.
    static constexpr int kThrottleBytesPerSecond = 7000;
    static constexpr int kThrottleIntervalMs = 20;

private:
    QSet<QString> mDrop;
    QSet<QString> mSilent;
    QSet<QString> mGarbage;
    QSet<QString> mOversize;
    QSet<QString> mStall;
    QSet<QString> mDrip;
    QHash<QString, int> mThrottle; // command -> bytes a second
    QHash<QString, int> mDelay;    // command -> milliseconds
    bool mTrickle = false;
};

} // namespace localservice
