#pragma once

// Plays our event sounds (WAV files in the resource folder's Sounds/) with
// the first of pw-play, paplay and aplay that is installed, without waiting
// for it; with none of them, or a sound that is not there, nothing plays.
// A sound asked for again while it still plays (within kSoundMs of its
// start: our sounds are shorter) is not started again: a burst of lines
// plays its sound once, not a player per line.

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

namespace parley::shell {

class SoundPlayer
{
public:
    // Starts a player; answers whether it started.
    using Launcher = std::function<bool(const QString &program, const QStringList &arguments)>;
    // Finds a program on the path; empty when it is not installed.
    using Finder = std::function<QString(const QString &program)>;
    // Milliseconds on a clock that only goes forward.
    using Clock = std::function<qint64()>;
    static constexpr qint64 kSoundMs = 500;

    // `soundFolder`: where <name>.wav lie (null: the resource folder's Sounds).
    explicit SoundPlayer(QString soundFolder = {}, Finder finder = {}, Launcher launcher = {}, Clock clock = {});

    static const QStringList &players();
    // The player program found first; empty when none is.
    QString player() const;
    // The file of a sound name; empty when there is none (or the name is not a plain name).
    QString soundFile(const QString &name) const;
    // Answers whether a player was started.
    bool play(const QString &name) const;

private:
    QString mSoundFolder;
    Finder mFinder;
    Launcher mLauncher;
    Clock mClock;
    // When each sound last started (one entry per sound of ours).
    mutable QHash<QString, qint64> mStarted;
};

} // namespace parley::shell
