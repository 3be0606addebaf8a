#pragma once

// The destination of one download. The bytes go to a hidden temporary file in
// the destination folder; only a complete download is moved to its name, so a
// cancelled or failed one never shows as a file, and "overwrite" replaces the
// old file only at that moment. A new name is reserved at once by an empty
// file, so two downloads never pick the same one.
//
// The disk is written by a thread of the download's own (see DiskWriter):
// the thread that receives the bytes, the messenger's main thread, does not
// wait for the disk unless it is far behind, and the network and the disk
// work side by side.

#include "PLFileSaveQuestion.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryFile>
#include <memory>

namespace parley {

class PLDownloadFile
{
public:
    enum class Result { Ready, Refused, Failed };

    PLDownloadFile();
    ~PLDownloadFile();
    PLDownloadFile(const PLDownloadFile &) = delete;
    PLDownloadFile &operator=(const PLDownloadFile &) = delete;

    // Chooses the path for `name` in `folder` (made when missing), asking `question` when the
    // name is taken, and opens the temporary file. `renamed` tells whether the
    // path differs from folder/name.
    Result open(const QString &folder, const QString &name, PLFileSaveQuestion &question, bool *renamed = nullptr);

    // Takes the bytes, or answers false when the file could not take them.
    // Small writes are gathered and reach the file in large ones (a chunk at
    // a time costs the disk far more per byte), written by the download's
    // disk thread, so a failure may show only at a later write or at
    // commit(). Waits only while more than kMaxBehind bytes are still to be
    // written. When `block` holds the bytes (they are a view into it), the
    // block is kept until they are written instead of the bytes being
    // copied.
    bool write(QByteArrayView bytes, const QByteArray &block = QByteArray());
    // Writes what is gathered, waits for the disk, and moves the temporary
    // file to the path; false (and nothing left behind) when either fails.
    bool commit();
    // Removes the temporary file and the reserved name; bytes not yet on the
    // disk are dropped.
    void discard();

    const QString &path() const { return mPath; }
    // Why open() failed, for the user (empty when it did not).
    const QString &errorString() const { return mError; }
    bool isOpen() const { return mTemp && mTemp->isOpen(); }

private:
    static constexpr qsizetype kGatherSize = 512 * 1024;
    // Kept blocks are written once this much is waiting.
    static constexpr qsizetype kMinWrite = 64 * 1024;
    // Pieces written with one system call at most.
    static constexpr int kMaxPieces = 256;
    // Bytes handed to the disk thread and not yet written, at most; the
    // blocks that hold them are kept meanwhile.
    static constexpr qsizetype kMaxBehind = 1024 * 1024;

    // Bytes waiting for the file: inside a kept block, or (no block) in
    // mGathered.
    struct Piece
    {
        QByteArray block;
        qsizetype offset = 0;
        qsizetype length = 0;
    };

    bool reserve(const QString &path);
    // Removes the empty file that reserves the name, if this download made
    // it and it is still there; true when it was removed.
    bool removeReservedName();
    bool moveIntoPlace(const QByteArray &from, const QByteArray &to);
    // Hands the gathered pieces to the disk thread (started at the first);
    // false once a write has failed.
    bool flushGathered();
    class DiskWriter;

    QString mPath;
    QString mError;
    bool mReserved = false;
    std::unique_ptr<QTemporaryFile> mTemp;
    QList<Piece> mPieces;
    qsizetype mPendingBytes = 0;
    QByteArray mGathered;
    std::unique_ptr<DiskWriter> mWriter;
};

} // namespace parley
