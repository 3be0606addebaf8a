#pragma once

// The program's settings: global keys and, under each account's user ID
// ("name@domain", kept as it stands), that account's own dictionary, all in
// one XML property list.
//
// - Reads answer the stored value, else the registered default, else nothing.
// - The messenger and the message box share the file, each with its own copy
//   in memory. A write carries only the keys this process changed (set or
//   removed) since its last write: under a lock that both processes take (the
//   file "<name>.lock" beside it) the file is read as it is on disk at that
//   moment, the changes are put into it and it is written back, atomically,
//   with mode 0600 (the folder is created with mode 0700 when missing). So a
//   process never puts back the other's keys as they were when it started.
//   A write waits for the lock as long as the other process holds it to
//   write (however many writes it makes in a row); a lock left by a process
//   that died, or kept by a single hold for over 30 s (QLockFile's stale
//   time: no write takes that long), is taken over. A lock that cannot be
//   taken over fails the write after a minute (the change stays pending,
//   see below).
//   The copy in memory becomes what was written: a process learns of the
//   other's changes when it next reads the file (at its next write, or at
//   synchronize()).
// - A value that has no property-list form is refused and nothing changes.
//   Setting a value the file already holds (the same bytes once written), or
//   synchronizing when nothing changed on either side, leaves the file
//   untouched.
// - A file that cannot be read is logged and treated as empty; it is left in
//   place until the next write, which first moves it aside to
//   "<name>.corrupt" (".corrupt.1", ... when taken), so it is never lost, and
//   writes what this process holds. A file removed behind our back is
//   written again from what this process holds.
// - Thread-safe.
// - A change is kept until it is written: a failed write is logged and the
//   change written with the next write, by synchronize() or, at the latest,
//   when the store ends (turning the background mode off, or the
//   destructor), which writes what is still pending and names in the log
//   every key it could not write.
// - In the background mode (the messenger's), a change is stored at once and
//   written by a worker thread shortly after, so that a slow disk never holds
//   the caller: the setters then answer whether the change was stored, and a
//   failed write is tried again by the worker after a pause (and by the next
//   change, or synchronize(), which waits for the writes in flight and
//   answers whether the file holds every value).
//
// The process-wide instance uses defaultPath():
//   QStandardPaths::GenericConfigLocation + "/Parley/Parley.plist"
// (usually ~/.config/Parley/Parley.plist). Tests point it elsewhere with
// setPath() or make their own instance, so no test touches the real home.

#include <QByteArray>
#include <QLockFile>
#include <QMutex>
#include <QWaitCondition>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <thread>

namespace parley {

class UserDefaults {
public:
    static UserDefaults &standardUserDefaults();
    static QString defaultPath();

    // Loads the file at `path` (a missing file is an empty store).
    explicit UserDefaults(const QString &path);
    ~UserDefaults();
    UserDefaults(const UserDefaults &) = delete;
    UserDefaults &operator=(const UserDefaults &) = delete;

    QString path() const;
    // Turns the background mode on or off (off by default); turning it off
    // first waits for the writes in flight.
    void setWritesInBackground(bool inBackground);
    // Switches to another file and loads it; registered defaults are kept.
    void setPath(const QString &path);
    // Forgets every value and registered default, then reloads the file.
    void reset();

    // Values that apply while a key is unset; merged into earlier ones and
    // never written to the file.
    void registerDefaults(const QVariantMap &defaults);

    // The stored value or registered default; an invalid QVariant when none.
    QVariant objectForKey(const QString &key) const;
    // Typed reads convert numbers, booleans and numeric strings between one
    // another as far as sensible; anything else gives the empty value.
    QString stringForKey(const QString &key) const;
    qint64 integerForKey(const QString &key) const;
    bool boolForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    QByteArray dataForKey(const QString &key) const;
    QVariantList arrayForKey(const QString &key) const;
    QVariantMap dictionaryForKey(const QString &key) const;

    // Each answers whether the change was stored and written. An invalid
    // QVariant (or a null string) removes the key.
    bool setObject(const QVariant &value, const QString &key);
    bool setString(const QString &value, const QString &key);
    bool setInteger(qint64 value, const QString &key);
    bool setBool(bool value, const QString &key);
    bool setDouble(double value, const QString &key);
    bool setData(const QByteArray &value, const QString &key);
    bool setArray(const QVariantList &value, const QString &key);
    bool setDictionary(const QVariantMap &value, const QString &key);
    bool removeObjectForKey(const QString &key);
    // Several values (invalid ones remove their key) stored with one write;
    // if any has no property-list form, none is stored.
    bool setObjects(const QVariantMap &values);

    // The dictionary stored under an account's user ID (empty when none).
    QVariantMap userDictionary(const QString &userID) const;
    bool hasUserDictionary(const QString &userID) const;
    // Replaces the whole dictionary of that account.
    bool setUserDictionary(const QString &userID, const QVariantMap &values);

    // Writes the changes not yet in the file now (after an earlier failed
    // write, say) and takes in what the other process wrote meanwhile; leaves
    // the file alone when nothing changed. In the background mode it first
    // waits for the writes in flight.
    bool synchronize();

private:
    // What identifies one version of the file: each write replaces it.
    struct FileStamp {
        bool exists = false;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 modified = 0; // nanoseconds
        qint64 size = 0;
        friend bool operator==(const FileStamp &, const FileStamp &) = default;
    };
    static FileStamp stampOf(const QString &path);

    struct Merge {
        bool ok = false;
        QVariantMap values; // the file as written (or found, when nothing was written)
        FileStamp stamp;
    };
    // Puts `changes` (invalid values remove) into the file as it is on disk,
    // under the lock; `held` stands in for a file that is missing or cannot be read.
    static Merge mergeIntoFile(const QString &path, const QVariantMap &changes, const QVariantMap &held);
    // Waits for the lock while its holder keeps writing (see above).
    static bool takeLock(QLockFile &lock, const QString &lockPath);

    void loadLocked();
    bool writeLocked();
    // The file's merge is done: what it holds, with the changes made since on top.
    void mergedLocked(const Merge &merge);
    bool changeLocked(const QVariantMap &values);
    bool fileIsCurrentLocked() const;
    void scheduleWriteLocked();
    void waitForWritesLocked(QMutexLocker<QMutex> &lock);
    void runWriter();
    // The store ends: what is still pending is written, or its keys logged.
    void writeWhatIsLeftLocked();

    mutable QMutex mMutex;
    QString mPath;
    QVariantMap mValues;
    QVariantMap mRegistered;
    // The keys changed (set, or invalid: removed) and not yet in the file.
    QVariantMap mChanged;
    // The file as this process last read or wrote it.
    FileStamp mStamp;

    // The background mode: the worker writes whenever mWritePending is set,
    // taking the changes with it (mInFlight), which go back to mChanged when
    // the write fails; it then tries again after mRetryPauseMs.
    bool mWritesInBackground = false;
    bool mWritePending = false;
    bool mWriting = false;
    bool mStopWriter = false;
    int mRetryPauseMs = 0; // 0: no retry waits
    QVariantMap mInFlight;
    QWaitCondition mWriterWake;
    QWaitCondition mWritesDone;
    std::thread mWriter;
};

namespace userdefaults {
// The standard defaults; files bring it in as `using parley::userdefaults::defaults;`.
inline UserDefaults &defaults() { return UserDefaults::standardUserDefaults(); }
} // namespace userdefaults

} // namespace parley
