#pragma once

// The message box's records that wait on disk: one file per record
// (MessageBoxRecordFile) in a folder private to the user (0700, files 0600),
// named by the record's sequence number and its user, so that what an
// earlier run left is known from the names alone and read when wanted.
//
// Writes and removals run on a thread of their own, in the order asked for;
// a record being written is read from memory meanwhile, and one that could
// not be written stays there (and says so in the log) and is written again
// later, and once more when the spool finishes. At most `maxBytes`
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
#include <QTimer>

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
    // A record that finish() could not put on disk.
    struct Unwritten {
        plugin::SpooledRecord record;
        QString why;
    };

    // Makes the folder (or takes it when it is a private folder of this
    // user's) and lists the records an earlier run left there. A write that
    // failed is tried again `retryMs` later.
    MessageBoxRecordSpool(const QString &folder, qint64 maxBytes, int retryMs);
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
    // For the program's end: waits until every write asked for is done,
    // tries once more those that failed, and answers the records that are
    // still not on disk (the caller says they are lost).
    QList<Unwritten> finish();

    // The user's part of a file name ("all" for a record of nobody's yet).
    static QString ownerTag(const QString &userID);

private:
    struct Stored {
        QString ownerTag;
        qint64 cost = 0;
        QByteArray pending; // the file's bytes until they are on disk
        quint64 writing = 0; // the write under way; none: pending bytes wait for the next try
        QString error;       // why the last write failed
        bool told = false;   // its failure is in the log
    };
    // What the writer did with one write.
    struct Report {
        quint64 seq = 0;
        quint64 write = 0;
        QString error; // empty: on disk
    };
    QString pathOf(quint64 seq, const QString &ownerTag) const;
    void startWriting(quint64 seq, Stored &stored);
    void takeReports();
    void written(const Report &report);
    void writeFailedAgain();
    void discard(quint64 seq);

    QString mFolder;
    qint64 mMaxBytes;
    bool mUsable = false;
    std::map<quint64, Stored> mStored;
    qint64 mUsedBytes = 0;
    quint64 mLastWrite = 0;
    bool mFinishing = false;
    QTimer mRetry;
    QThreadPool mWriter;
    // The writer's reports, taken on the main thread.
    QMutex mReportLock;
    QList<Report> mReports;
    // Receives the call to take them; gone with the spool.
    QObject mContext;
};

} // namespace parley::shell
