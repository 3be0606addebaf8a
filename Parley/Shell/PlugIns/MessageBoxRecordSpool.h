#pragma once

// The message box's records that wait on disk: one file per record
// (MessageBoxRecordFile) in a folder private to the user (0700, files 0600),
// named by the record's sequence number and its user, so that what an
// earlier run left is known from the names alone and read when wanted.
//
// Writes and removals run on a thread of their own, in the order asked for;
// a record being written is read from memory meanwhile, and one that could
// not be written stays there (and says so in the log). At most `maxBytes`
// are held, each record counted at least one disk block (4 KiB): a record
// beyond is refused, and the caller decides what that means.
//
// A file read back that is cut short, damaged or not ours loses that record
// only: it is logged by name and removed. Main thread only.

#include "MessageBoxRecordFile.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <map>
#include <optional>

namespace parley::shell {

class MessageBoxRecordSpool
{
public:
    static constexpr qint64 kBlockBytes = 4096;

    struct Entry {
        quint64 seq = 0;
        QString ownerTag;
    };

    // Makes the folder (or takes it when it is a private folder of this
    // user's) and lists the records an earlier run left there.
    MessageBoxRecordSpool(const QString &folder, qint64 maxBytes);
    ~MessageBoxRecordSpool();
    MessageBoxRecordSpool(const MessageBoxRecordSpool &) = delete;
    MessageBoxRecordSpool &operator=(const MessageBoxRecordSpool &) = delete;

    // False when the folder could not be made private to the user: nothing is stored.
    bool isUsable() const { return mUsable; }
    QString folder() const { return mFolder; }
    // The records an earlier run left, oldest first.
    QList<Entry> leftOver() const;

    // Starts storing the record under `seq` (in place of what it held under
    // that number); false, with the reason, when it is beyond the bound or
    // has no file form.
    bool store(quint64 seq, const plugin::SpooledRecord &record, QString *why);
    // The record of `seq`; nothing when it is not held or its file is damaged
    // (then logged and removed).
    std::optional<plugin::SpooledRecord> load(quint64 seq);
    void remove(quint64 seq);
    bool contains(quint64 seq) const { return mStored.count(seq) != 0; }
    int count() const { return int(mStored.size()); }
    // What the held records count against the bound.
    qint64 usedBytes() const { return mUsedBytes; }
    qint64 maxBytes() const { return mMaxBytes; }
    // Waits until every write and removal asked for so far is done.
    void flush();

    // The user's part of a file name ("all" for a record of nobody's yet).
    static QString ownerTag(const QString &userID);

private:
    struct Stored {
        QString ownerTag;
        qint64 cost = 0;
        QByteArray pending; // the file's bytes until they are on disk
    };
    QString pathOf(quint64 seq, const QString &ownerTag) const;
    void written(quint64 seq, bool ok, const QString &error);
    void discard(quint64 seq);

    QString mFolder;
    qint64 mMaxBytes;
    bool mUsable = false;
    std::map<quint64, Stored> mStored;
    qint64 mUsedBytes = 0;
    QThreadPool mWriter;
    // Receives the writer's reports on the main thread; gone with the spool.
    QObject mContext;
};

} // namespace parley::shell
