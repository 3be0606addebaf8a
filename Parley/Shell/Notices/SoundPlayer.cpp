/*
 * Resolves a sound name to a WAV file and a player program, then launches the player. The finder,
 * launcher and clock can be injected; by default they are a PATH search, a detached QProcess and a
 * process-wide elapsed timer. play checks the name, the file and the player before the repeat
 * guard, and records a start only after a launch succeeds.
 */
#include "SoundPlayer.h"

#include "KCResourceDirectory.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace parley::shell {

SoundPlayer::SoundPlayer(QString soundFolder, Finder finder, Launcher launcher, Clock clock)
    : mSoundFolder(soundFolder.isNull() ? KCResourcePath(QStringLiteral("Sounds")) : std::move(soundFolder)),
      mFinder(finder ? std::move(finder) : [](const QString &program) { return QStandardPaths::findExecutable(program); }),
      mLauncher(launcher ? std::move(launcher) : [](const QString &program, const QStringList &arguments) {
          // Detached: the player ends on its own and nobody waits for it.
          return QProcess::startDetached(program, arguments);
      }),
      mClock(clock ? std::move(clock) : [] {
          // The static timer starts on the first call, so every default-clocked player counts from
          // that same moment.
          static const QElapsedTimer since = [] {
              QElapsedTimer t;
              t.start();
              return t;
          }();
          return since.elapsed();
      })
{
}

const QStringList &SoundPlayer::players()
{
    // The order is the preference: the first one found wins.
    static const QStringList programs{QStringLiteral("pw-play"), QStringLiteral("paplay"), QStringLiteral("aplay")};
    return programs;
}

QString SoundPlayer::player() const
{
    for (const QString &program : players()) {
        const QString path = mFinder(program);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

QString SoundPlayer::soundFile(const QString &name) const
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+$"));
    // Only letters, digits, underscore and hyphen pass, so a name cannot point outside the sound
    // folder.
    if (!plain.match(name).hasMatch())
        return {};
    const QString path = mSoundFolder + QLatin1Char('/') + name + QStringLiteral(".wav");
    return QFileInfo(path).isFile() ? path : QString();
}

bool SoundPlayer::play(const QString &name) const
{
    const QString file = soundFile(name);
    if (file.isEmpty())
        return false;
    const QString program = player();
    if (program.isEmpty())
        return false;
    const qint64 now = mClock();
    // With kSoundMs 500, a start at 1000 refuses a request at 1300 (300 < 500) but allows one at
    // 1500.
    if (const auto last = mStarted.constFind(name); last != mStarted.cend() && now - *last < kSoundMs)
        return false; // it still plays
    QStringList arguments;
    // The check is on the file name, so a full path returned by the finder still matches.
    if (QFileInfo(program).fileName() == QLatin1String("aplay"))
        arguments << QStringLiteral("-q");
    arguments << file;
    if (!mLauncher(program, arguments))
        return false;
    // A failed launch leaves the last start untouched, so the next request can try again at once.
    mStarted.insert(name, now);
    return true;
}

} // namespace parley::shell
