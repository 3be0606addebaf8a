#pragma once

// Records of files for the transfer window to read, kept by whoever drives
// the window without a transfer manager (the screenshots, the benchmark);
// every answer succeeds and changes nothing.

#include "Transfer/TransferFilePort.h"

#include <QHash>
#include <QVariantMap>

namespace parley {

class TransferRecords : public TransferFilePort
{
public:
    // A record with the keys the window reads; `done` bytes moved so far.
    void addRecord(const QString &cookie, const QString &name, qint64 size, bool download, const QString &peer,
                   const QString &room, qint64 done = 0, bool isDone = false, bool cancelled = false)
    {
        records.insert(cookie, {{"fileCookie", cookie},
                                {"fileName", name},
                                {"fileSize", size},
                                {"targetID", peer},
                                {"chatSessionKey", room},
                                {"ioIndex", done},
                                {"transPercent", float(size ? 100.0 * double(done) / double(size) : 0)},
                                {"isDone", isDone},
                                {"isCancelled", cancelled},
                                {"isDownload", download},
                                {"filePath", QStringLiteral("/tmp/") + name},
                                {"isMail", false}});
    }

    QVariantMap fileInfoForCookie(const QString &cookie) override { return records.value(cookie); }
    void setFileInfoFlag(const QString &cookie, const QString &key, bool value) override
    {
        if (records.contains(cookie))
            records[cookie].insert(key, value);
    }
    bool acceptDownloadFor(const QString &) override { return true; }
    bool rejectDownloadFor(const QString &) override { return true; }
    bool cancelDownloadFor(const QString &) override { return true; }
    bool cancelUploadFor(const QString &) override { return true; }
    bool receiveMailFor(const QString &) override { return true; }
    bool sendMailFor(const QString &) override { return true; }
    bool checkMailForCookie(const QString &) override { return false; }
    bool removeFileInfoForCookie(const QString &cookie) override { return records.remove(cookie) > 0; }

    QHash<QString, QVariantMap> records;
};

} // namespace parley
