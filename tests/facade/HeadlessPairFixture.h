#pragma once

// Two parley-headless drivers against the local service as a process of its
// own: bob signed in straight, alice straight or through the tests' threaded
// forward proxy (the HTTP tunnel); what became of alice's memos and room
// lines, at bob or told at alice, and of her sign-out.

#include "FacadeFixture.h"
#include "HeadlessPeer.h"
#include "NotificationNames.h"
#include "Sessions/PLParleySession.h"
#include "TestSupport.h"
#include "ThreadedHttpProxy.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

namespace facade::test {

namespace nn = parley::notifications;
using parley::test::ThreadedHttpProxy;
using parley::test::waitUntil;

class HeadlessPairTest : public FacadeTest
{
protected:
    void TearDown() override
    {
        mAlice.reset();
        mBob.reset();
        mProxy.stop();
        if (mService.state() != QProcess::NotRunning) {
            mService.kill();
            mService.waitForFinished(5000);
        }
        FacadeTest::TearDown();
    }

    // The service as a process of its own (its tunnel server serial or not,
    // `more` its further options, faults among them); its dispatch port in
    // mDispatchPort.
    void startService(bool serial, const QStringList &more = {})
    {
        const QString home = parley::test::isolatedHome();
        mEndpoints = QDir(home).filePath(QStringLiteral("tunnel-endpoints.conf"));
        QFile::remove(mEndpoints);
        QStringList arguments{"--endpoints", mEndpoints, "--cert-chain", QDir(home).filePath("chain.pem"), "--key",
                              QDir(home).filePath("server.key")};
        if (serial)
            arguments << QStringLiteral("--tunnel-serial");
        mService.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mService.start(QStringLiteral(LOCALSERVICE_PROGRAM), arguments + more);
        ASSERT_TRUE(mService.waitForStarted(10000));
        ASSERT_TRUE(waitUntil([&] { return mService.canReadLine(); }, 15000));
        const QString listening = QString::fromUtf8(mService.readLine());
        const auto match = QRegularExpression(QStringLiteral("dispatch=(\\d+)")).match(listening);
        ASSERT_TRUE(match.hasMatch()) << listening.toStdString();
        mDispatchPort = match.captured(1).toUShort();
    }

    // The service as a process of its own (its tunnel server serial or
    // not), bob signed in straight, then alice through the proxy (which
    // holds nothing yet): bob has seen alice come. `endpointLines` go into
    // alice's endpoints file ("tunnel.batch = 200000").
    void signInBothThroughTheProxy(bool serial, const QByteArray &endpointLines = {})
    {
        startService(serial);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(mProxy.start());
        if (!endpointLines.isEmpty()) {
            QFile file(mEndpoints);
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.write("\n" + endpointLines + "\n");
        }
        signInBoth({QStringLiteral("--http-proxy"), QStringLiteral("127.0.0.1:%1").arg(mProxy.port())});
    }

    // The service (with `serviceOptions`), then bob and alice signed in
    // straight: bob has seen alice come.
    void signInBothStraight(const QStringList &serviceOptions = {})
    {
        startService(false, serviceOptions);
        if (!HasFatalFailure())
            signInBoth({});
    }

    // Bob straight, then alice with `aliceOptions`; bob sees alice come.
    void signInBoth(const QStringList &aliceOptions)
    {
        mBob = std::make_unique<HeadlessPeer>(mDispatchPort, kBob, QStringLiteral("bob-pw"));
        ASSERT_TRUE(mBob->waitFor(nn::kLoginCompleted, {}, 30000));
        mAlice = std::make_unique<HeadlessPeer>(mDispatchPort, kAlice, QStringLiteral("alice-pw"), aliceOptions,
                                                QStringList{QStringLiteral("PARLEY_ENDPOINTS=") + mEndpoints},
                                                mAliceKeepsLog);
        ASSERT_TRUE(mAlice->waitFor(nn::kLoginCompleted, {}, 30000));
        ASSERT_TRUE(mBob->waitFor(nn::kBuddyManagerBuddyLoggedIn, isAlice(), 30000));
    }

    // Alice opens a room with bob, who joins it: its key.
    QString openRoomWithBob()
    {
        mAlice->command(QStringLiteral("chat %1").arg(kBob));
        const auto created = mAlice->waitFor(nn::kChatSessionCreated, {}, 30000);
        EXPECT_TRUE(created);
        if (!created)
            return {};
        const QString key = created->value(QStringLiteral("sessionKey")).toString();
        EXPECT_TRUE(mAlice->waitFor(nn::kChatSessionUserJoin, [](const QVariantMap &info) {
            return info.value(QStringLiteral("velaID")).toString() == kBob;
        }, 30000));
        return key;
    }

    // Each text said into the room `key` in one write, as sendMemos() does.
    void say(const QString &key, const QStringList &texts, const QString &then = {})
    {
        typeEach(QStringLiteral("say ") + key, texts, then);
    }

    // The room lines at bob, in the order they came, that end with one of `texts`.
    QStringList roomLinesAtBob(const QStringList &texts)
    {
        QStringList got;
        for (const QJsonObject &line : mBob->lines()) {
            if (line.value(QStringLiteral("name")) != QLatin1String(nn::kChatSessionMessageReceived))
                continue;
            const QString message = line.value(QStringLiteral("userInfo")).toObject().value(QStringLiteral("message")).toString();
            for (const QString &text : texts)
                if (message.endsWith(text))
                    got << text;
        }
        return got;
    }

    // How many lines of the room `key` alice was told may not have arrived
    // (the counts of every such line summed), and in how many lines; each
    // names bob, her partner there.
    std::pair<int, int> roomLinesToldAtAlice(const QString &key)
    {
        int count = 0, told = 0;
        for (const QJsonObject &line : mAlice->lines()) {
            const QJsonObject info = line.value(QStringLiteral("userInfo")).toObject();
            if (line.value(QStringLiteral("name")) == QLatin1String(nn::kChatSessionLinesMayNotHaveArrived)
                && info.value(QStringLiteral("sessionKey")).toString() == key) {
                count += info.value(QStringLiteral("count")).toInt();
                ++told;
                EXPECT_EQ(info.value(QLatin1String(nn::kKeyBuddyIDs)).toArray(), QJsonArray{kBob});
            }
        }
        return {count, told};
    }

    static std::function<bool(const QVariantMap &)> isAlice()
    {
        return [](const QVariantMap &info) { return info.value(QLatin1String(nn::kKeyVelaID)).toString() == kAlice; };
    }

    // Waits for a moment with no exchange of alice's at the proxy (a poll
    // has just been answered, the next is seconds away).
    bool aliceIdleAtTheProxy()
    {
        return waitUntil(
            [&] {
                const QList<ThreadedHttpProxy::Request> requests = mProxy.requests();
                return !requests.isEmpty()
                    && std::all_of(requests.cbegin(), requests.cend(),
                                   [](const ThreadedHttpProxy::Request &r) { return r.isAnswered(); })
                    && requests.last().body.isEmpty()
                    && ThreadedHttpProxy::Clock::now() - requests.last().answered < std::chrono::milliseconds(300);
            },
            30000);
    }

    // Alice sends each text as a memo to bob, in one write: the driver reads
    // them (and `then`, a command) at once, as one burst.
    void sendMemos(const QStringList &texts, const QString &then = {})
    {
        typeEach(QStringLiteral("memo ") + kBob, texts, then);
    }

    // Alice types `command` with each text (quoted), then `then`, in one write.
    void typeEach(const QString &command, const QStringList &texts, const QString &then)
    {
        QStringList lines;
        for (const QString &text : texts)
            lines << QStringLiteral("%1 \"%2\"").arg(command, text);
        if (!then.isEmpty())
            lines << then;
        mAlice->command(lines.join(QLatin1Char('\n')));
    }

    // Whether a request whose body holds `text` has come to the proxy.
    bool cameToTheProxy(const QByteArray &text)
    {
        return waitUntil(
            [&] {
                const QList<ThreadedHttpProxy::Request> requests = mProxy.requests();
                return std::any_of(requests.cbegin(), requests.cend(),
                                   [&](const ThreadedHttpProxy::Request &r) { return r.body.contains(text); });
            },
            20000);
    }

    // What became of a memo: how often bob got it, how often alice was told
    // it was not (or may not have been) delivered, and whether as one that
    // may have arrived.
    struct MemoFate {
        int atBob = 0;
        int told = 0;
        bool mayHaveArrived = false;
    };
    QMap<QString, MemoFate> fates(const QStringList &texts)
    {
        QMap<QString, MemoFate> fate;
        for (const QString &text : texts)
            fate.insert(text, {});
        for (const QJsonObject &line : mBob->lines()) {
            const QString text = line.value(QStringLiteral("userInfo")).toObject().value(QStringLiteral("message")).toString();
            if (line.value(QStringLiteral("name")) == QLatin1String(nn::kMessageReceived) && fate.contains(text))
                ++fate[text].atBob;
        }
        // A memo is told by the beginning of its text (40 characters, then "…").
        QHash<QString, QString> byExcerpt;
        for (const QString &text : texts)
            byExcerpt.insert(text.size() <= 40 ? text : text.left(40) + QChar(0x2026), text);
        for (const QJsonObject &line : mAlice->lines()) {
            const QJsonObject info = line.value(QStringLiteral("userInfo")).toObject();
            const QString text = byExcerpt.value(info.value(QStringLiteral("excerpt")).toString());
            if (line.value(QStringLiteral("name")) == QLatin1String(nn::kSendNoteErrorReceived) && fate.contains(text)) {
                ++fate[text].told;
                fate[text].mayHaveArrived = info.value(QStringLiteral("mayHaveArrived")).toBool();
                EXPECT_TRUE(info.value(QStringLiteral("notSent")).toBool()) << text.toStdString();
                EXPECT_EQ(info.value(QStringLiteral("failIDArray")).toArray(), QJsonArray{kBob});
            }
        }
        return fate;
    }
    // Every memo sent is at bob at most once, and every memo not at bob is
    // told at alice, once.
    QMap<QString, MemoFate> expectEachAtBobOnceOrTold(const QStringList &texts, const char *what)
    {
        const QMap<QString, MemoFate> fate = fates(texts);
        int atBob = 0, told = 0;
        for (const QString &text : texts) {
            const MemoFate &f = fate[text];
            // The beginning names it (long texts differ in their numbers).
            SCOPED_TRACE(text.left(16).toStdString());
            EXPECT_LE(f.atBob, 1);
            EXPECT_LE(f.told, 1);
            if (f.atBob == 0) {
                EXPECT_EQ(f.told, 1);
            }
            atBob += f.atBob > 0;
            told += f.told > 0;
        }
        std::fprintf(stderr, "%s: of %lld memos %d at bob, %d told at alice\n", what, qlonglong(texts.size()), atBob,
                     told);
        return fate;
    }
    // Alice's own line on what became of her LOUT (the sign-out's drain ended).
    QString loutLine(int timeoutMs = 20000)
    {
        const auto line = mAlice->waitForLine([](const QJsonObject &l) { return l.contains(QStringLiteral("lout")); },
                                              timeoutMs);
        return line ? line->value(QStringLiteral("lout")).toString() : QString();
    }
    // Bob sees alice leave; how long after `since` (-1: not within 20 s).
    qint64 bobSeesAliceLeave(const QElapsedTimer &since)
    {
        if (!mBob->waitFor(nn::kBuddyManagerBuddyLogout, isAlice(), 20000))
            return -1;
        return since.elapsed();
    }

    QProcess mService;
    quint16 mDispatchPort = 0;
    QString mEndpoints;
    ThreadedHttpProxy mProxy;
    std::unique_ptr<HeadlessPeer> mBob;
    std::unique_ptr<HeadlessPeer> mAlice;
    // Alice's log (standard error) is kept for mAlice->log().
    bool mAliceKeepsLog = false;
};

// "prefix-001" ... (each followed by `padding` times `fill`).
inline QStringList memoTexts(const char *prefix, int count, int padding = 0, QChar fill = QLatin1Char('p'))
{
    QStringList texts;
    for (int i = 1; i <= count; ++i)
        texts << QStringLiteral("%1-%2").arg(QLatin1String(prefix)).arg(i, 3, 10, QLatin1Char('0'))
                     + (padding > 0 ? QLatin1Char(' ') + QString(padding, fill) : QString());
    return texts;
}

// The sign-out's bound, with room for a loaded machine's own delays in
// seeing it at bob.
inline constexpr qint64 kSignOutSeenWithinMs = parley::PLParleySession::kTunnelSignOutWaitMs + 2000;


} // namespace facade::test
