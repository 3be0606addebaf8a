/*
 * Runs each mail upload requested by the start notification. prepareMailTransfer copies the file's
 * record and, under mLock, the current boundary, URLs and folder into a shared Job, and counts it
 * in mRunning. Job::run then works in a background job and writes the whole multipart request into
 * a temporary file. It posts that file as a web mail with the attachment, or for larger files gets
 * a ticket, uploads to the bulk server and sends a second mail with the download link. Results go
 * to endTransferNotification, which lowers mRunning and posts the end, failed or cancelled
 * notification.
 */
#include "PLMailTransferManager.h"

#include "HTTPInterface/PLHTTPManager.h"
#include "BackgroundJob.h"
#include "Log.h"
#include "SourcePath.h"
#include "NotificationNames.h"
#include "PLFileTransferManager.h"
#include "PLMailForm.h"
#include "PLMailReplies.h"
#include "Utils/PLEndpoints.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryFile>
#include <QThread>

namespace parley {

namespace nn = notifications;

// One upload, run by its background job.
struct PLMailTransferManager::Job
{
    // The start notification's userInfo: the source of ticket, userID, sender, name and cmn, and
    // of the packet and fileCookie echoed in result().
    QVariantMap start;
    QString fileName;
    // The size recorded when the file was offered; writeAttachment fails if the bytes copied
    // differ from it.
    qint64 fileSize = 0;
    QString filePath;
    QString targetID;
    // Copied at preparation, so a reset() during the upload does not change the boundary of a
    // request already being built.
    QString boundary;
    QString mailURL;
    QString bulkURL;
    QString temporaryFolder;
    // Becomes null if the manager is destroyed; it only serves as the sender of the upload-cookie
    // notification.
    QPointer<PLMailTransferManager> manager;

    QString cookie() const { return start.value(QStringLiteral("fileCookie")).toString(); }
    QString value(const char *key) const { return start.value(QLatin1String(key)).toString(); }
    // The upload; answers its result for endTransferNotification().
    QVariantMap run();
    bool writeAttachment(QFile &temp) const;
    bool sendAttachmentMail(QFile &temp);
    bool sendBulk(QFile &temp);
    bool sendLinkMail(const QByteArray &reply, const QVariantMap &bulkInfo);
    // cancel outranks ok: endTransferNotification checks it first.
    QVariantMap result(bool ok, bool cancel) const;
};

PLMailTransferManager &PLMailTransferManager::sharedManager()
{
    // A function-local static, made on the first call and bound to the shared file manager.
    static PLMailTransferManager instance(PLFileTransferManager::sharedManager());
    return instance;
}

PLMailTransferManager::PLMailTransferManager(PLFileTransferManager &files, QObject *parent)
    : QObject(parent), mFiles(files), mBoundary(PLMailForm::createBoundary())
{
    // The token is kept so the destructor can unsubscribe before this object goes away.
    mStartToken = NotificationCenter::defaultCenter().addObserver(
        QLatin1String(nn::kMailUploadStart), nullptr, [this](const Notification &n) { prepareMailTransfer(n.userInfo); });
}

PLMailTransferManager::~PLMailTransferManager() { NotificationCenter::defaultCenter().removeObserver(mStartToken); }

void PLMailTransferManager::setMailServerURL(const QString &url)
{
    QMutexLocker locker(&mLock);
    // Null and empty differ: an empty, non-null URL disables the endpoints fallback, and run()
    // then gives up with a failure.
    mMailServerURL = url;
}

void PLMailTransferManager::setBulkmailServerURL(const QString &url)
{
    QMutexLocker locker(&mLock);
    mBulkmailServerURL = url;
}

void PLMailTransferManager::setTemporaryFolder(const QString &folder)
{
    QMutexLocker locker(&mLock);
    // An empty folder, not only a null one, falls back to the system's temporary folder.
    mTemporaryFolder = folder;
}

void PLMailTransferManager::reset()
{
    QMutexLocker locker(&mLock);
    // Only later uploads see it; each running job holds its own copy.
    mBoundary = PLMailForm::createBoundary();
}

int PLMailTransferManager::runningUploads() const
{
    QMutexLocker locker(&mLock);
    return mRunning;
}

void PLMailTransferManager::prepareMailTransfer(const QVariantMap &start)
{
    // The file's record lives on the main thread: the worker gets a copy.
    auto job = std::make_shared<Job>();
    job->start = start;
    // An unknown cookie gives an empty map, handled below once the upload is counted.
    const QVariantMap info = mFiles.fileInfoForCookie(job->cookie());
    job->fileName = info.value(QStringLiteral("fileName")).toString();
    job->fileSize = info.value(QStringLiteral("fileSize")).toLongLong();
    job->filePath = info.value(QStringLiteral("filePath")).toString();
    job->targetID = info.value(QStringLiteral("targetID")).toString();
    job->manager = this;
    {
        QMutexLocker locker(&mLock);
        job->boundary = mBoundary;
        // Read at each upload: the endpoints in force now, not at start-up.
        const QString configured = PLEndpoints::current().webMailUpload;
        job->mailURL = mMailServerURL.isNull() ? configured : mMailServerURL;
        job->bulkURL = mBulkmailServerURL.isNull() ? configured : mBulkmailServerURL;
        job->temporaryFolder = mTemporaryFolder.isEmpty() ? QDir::tempPath() : mTemporaryFolder;
        // Counted before the early return, so the decrement in endTransferNotification stays
        // balanced on every path.
        ++mRunning;
    }
    // With no file record there is nothing to send: a failure, not a cancellation, with no
    // background job.
    if (info.isEmpty()) {
        endTransferNotification(job->result(false, false));
        return;
    }
    // Nobody waits for an upload: the program's end aborts its requests and
    // waits (a bounded time) for the job.
    BackgroundJob::run(
        this, [job] { return job->run(); }, [this](const QVariantMap &result) { endTransferNotification(result); });
}

QVariantMap PLMailTransferManager::Job::run()
{
    // Sizes out of range are reported as cancelled, not failed: an empty file or one above
    // 2147475456 bytes.
    if (fileSize < 1 || fileSize > kMaxBulkSize)
        return result(false, true);
    // The bulk URL matters only above the attachment limit, so a 5 MiB file still goes out when
    // only the bulk URL is missing.
    if (mailURL.isEmpty() || (fileSize > kMaxAttachmentSize && bulkURL.isEmpty())) {
        plLog(QStringLiteral("no mail upload server (web.mailupload in the endpoints file): the file is not sent by mail"));
        return result(false, false);
    }
    // An unpredictable name, made with O_EXCL; removed when this ends.
    QTemporaryFile temp(QDir(temporaryFolder).filePath(QStringLiteral("parley-mail-XXXXXX")));
    if (!temp.open()) {
        plLog(QStringLiteral("cannot make the mail upload file"));
        return result(false, false);
    }
    // The limit is inclusive: 10485759 bytes go as an attachment, and 10485760 go to the bulk
    // server.
    const bool ok = fileSize <= kMaxAttachmentSize ? sendAttachmentMail(temp) : sendBulk(temp);
    // Both send paths close the file before posting it by name; the file is removed here whatever
    // they returned.
    temp.remove();
    return result(ok, false);
}

bool PLMailTransferManager::Job::writeAttachment(QFile &temp) const
{
    QFile source(filePath);
    if (!source.open(QIODevice::ReadOnly)) {
        plLog(QStringLiteral("readData exception - %1 (%2-%3)").arg(source.errorString(), plSourcePath(__FILE__)).arg(__LINE__));
        return false;
    }
    // Copies in kReadSize pieces until a short read: 15000 bytes read 10240 then 4760; 20480 bytes
    // end with an empty read, which writes nothing.
    qint64 copied = 0;
    while (true) {
        const QByteArray chunk = source.read(kReadSize);
        if (chunk.isNull() && source.error() != QFileDevice::NoError) {
            plLog(QStringLiteral("readData exception - %1 (%2-%3)").arg(source.errorString(), plSourcePath(__FILE__)).arg(__LINE__));
            return false;
        }
        if (temp.write(chunk) != chunk.size())
            return false;
        copied += chunk.size();
        if (chunk.size() < kReadSize)
            break;
    }
    // The file changed since it was offered: what was announced is not what goes.
    if (copied != fileSize)
        return false;
    // The CR LF ends the file part's content; the closing delimiter follows it.
    return temp.write("\r\n") == 2;
}

bool PLMailTransferManager::Job::sendAttachmentMail(QFile &temp)
{
    const QString name = value("name");
    // The receiver is the targetID from the file's record, not a value from the start map.
    const QVariantMap mail{{QStringLiteral("ticket"), value("ticket")},   {QStringLiteral("userID"), value("userID")},
                           {QStringLiteral("sender"), value("sender")},   {QStringLiteral("receiver"), targetID},
                           {QStringLiteral("subject"), PLMailForm::makeSubject(name, fileName)},
                           {QStringLiteral("body"), PLMailForm::makeBody(name, {}, QDate::currentDate())},
                           {QStringLiteral("filesize"), fileSize}, {QStringLiteral("filename"), fileName}};
    // The fields go out in code page 949, matching the form's send_charset; the file's bytes
    // follow unconverted.
    const QByteArray form = PLHTTPManager::codePage949(PLMailForm::makeMail(mail, boundary, false));
    if (temp.write(form) != form.size() || !writeAttachment(temp))
        return false;
    const QByteArray closing = PLMailForm::closingLine(boundary).toUtf8();
    // Flushed before close so the whole request is on disk when the HTTP manager reads the file by
    // its name.
    if (temp.write(closing) != closing.size() || !temp.flush())
        return false;
    temp.close();
    const QString reply = PLHTTPManager::sharedManager().getReqPostWithAttachment(
        temp.fileName(), boundary, mailURL + QStringLiteral("/mailsend_parley_switch.html"));
    // Success is any reply containing "OK".
    return reply.contains(QStringLiteral("OK"));
}

bool PLMailTransferManager::Job::sendBulk(QFile &temp)
{
    // A big file first needs a ticket from the mail server; a reply that cannot be parsed ends the
    // upload as failed.
    const QString ticketReply = PLHTTPManager::sharedManager().getReqPOST(
        QStringLiteral("ticket=") + value("ticket"), mailURL + QStringLiteral("/get_bulkmail_info_ticket2.html"));
    const std::optional<PLMailReplies::TicketInfo> ticket = PLMailReplies::parseTicketReply(ticketReply);
    if (!ticket)
        return false;
    const int serverID = ticket->serverID;
    const QString ticketSN = ticket->ticketSN;
    const int rdays = ticket->rdays;
    const int maxcnt = ticket->maxcnt;

    const QVariantMap bulk{{QStringLiteral("filename"), fileName}, {QStringLiteral("serverid"), serverID},
                           {QStringLiteral("ticketsn"), ticketSN}, {QStringLiteral("cmn"), value("cmn")},
                           {QStringLiteral("rdays"), rdays},       {QStringLiteral("filesize"), fileSize}};
    const QByteArray form = PLHTTPManager::codePage949(PLMailForm::makeBulkmail(bulk, boundary, QDate::currentDate()));
    if (temp.write(form) != form.size() || !writeAttachment(temp))
        return false;
    const QByteArray closing = PLMailForm::closingLine(boundary).toUtf8();
    if (temp.write(closing) != closing.size() || !temp.flush())
        return false;
    temp.close();

    // The cookie is announced before the bulk upload begins.
    NotificationCenter::defaultCenter().post(QLatin1String(nn::kUploadFileCookieNotification), manager.data(),
                                             {{QLatin1String(nn::kKeyFileCookie), cookie()}});
    const QVariantMap bulkInfo{{QStringLiteral("filename"), fileName}, {QStringLiteral("filesize"), fileSize},
                               {QStringLiteral("serverid"), serverID}, {QStringLiteral("rdays"), rdays},
                               {QStringLiteral("maxcnt"), maxcnt},     {QStringLiteral("receiver"), targetID}};
    // The connection reports its end on this thread while the upload runs.
    bool answered = false;
    bool ok = false;
    QThread *self = QThread::currentThread();
    const NotificationCenter::Token token = NotificationCenter::defaultCenter().addObserver(
        QLatin1String(nn::kURLConnectionFinish), nullptr, [&, self](const Notification &n) {
            // Only the first finish reported on this thread counts; finishes from other threads'
            // connections are ignored.
            if (QThread::currentThread() != self || answered)
                return;
            answered = true;
            // The link mail is sent inside this callback, before getReqBulkmail returns.
            ok = sendLinkMail(n.userInfo.value(QLatin1String(nn::kKeyResponseData)).toByteArray(), bulkInfo);
        });
    PLHTTPManager::sharedManager().getReqBulkmail(temp.fileName(), bulkURL + QStringLiteral("/upload/sid=%1").arg(serverID));
    NotificationCenter::defaultCenter().removeObserver(token);
    // No end report from the connection (it failed): a failure, not a wait.
    return answered && ok;
}

bool PLMailTransferManager::Job::sendLinkMail(const QByteArray &reply, const QVariantMap &bulkInfo)
{
    // A reply with no data fails at once, before any parsing.
    PL_GUARD_OBJECT(!reply.isNull(), false);
    const std::optional<PLMailReplies::BulkResult> result = PLMailReplies::parseBulkReply(reply);
    if (!result || result->returnCode != 0) {
        // An unparsable reply logs -1; a parsed non-zero code logs that code.
        plLog(QStringLiteral("rtcode = %1").arg(result ? result->returnCode : -1));
        return false;
    }
    const QString info = result->info;
    const QString link = bulkURL + QStringLiteral("/download/sid=%1&info=%2").arg(bulkInfo.value(QStringLiteral("serverid")).toInt()).arg(info);
    const QString name = value("name");
    QVariantMap mailInfo = bulkInfo;
    mailInfo.insert(QStringLiteral("filelink"), link);
    // The link mail gets a fresh boundary of its own instead of the job's.
    const QString linkBoundary = PLMailForm::createBoundary();
    const QVariantMap mail{{QStringLiteral("ticket"), value("ticket")},   {QStringLiteral("userID"), value("userID")},
                           {QStringLiteral("sender"), value("sender")},   {QStringLiteral("receiver"), targetID},
                           {QStringLiteral("subject"), PLMailForm::makeSubject(name, fileName)},
                           {QStringLiteral("body"), PLMailForm::makeBody(name, mailInfo, QDate::currentDate())},
                           {QStringLiteral("filesize"), fileSize}, {QStringLiteral("filename"), fileName}};
    // isBig true: the form has no file part, and the body carries the link text built from
    // mailInfo.
    const QString sent = PLHTTPManager::sharedManager().getReqPOSTBoundary(
        PLMailForm::makeMail(mail, linkBoundary, true), linkBoundary, mailURL + QStringLiteral("/mailsend_parley_switch.html"));
    return sent.contains(QStringLiteral("OK"));
}

QVariantMap PLMailTransferManager::Job::result(bool ok, bool cancel) const
{
    // The packet and cookie from the start request are handed back so the listener can match the
    // result to its request.
    return {{QStringLiteral("packet"), start.value(QStringLiteral("packet"))},
            {QStringLiteral("fileCookie"), cookie()},
            {QStringLiteral("ok"), ok},
            {QStringLiteral("cancel"), cancel}};
}

void PLMailTransferManager::endTransferNotification(const QVariantMap &result)
{
    {
        QMutexLocker locker(&mLock);
        // Paired with the increment in prepareMailTransfer, once for each upload.
        --mRunning;
    }
    // The failed and cancelled notifications carry only the cookie; the end notification adds the
    // packet.
    const QVariantMap cookie{{QLatin1String(nn::kKeyFileCookie), result.value(QStringLiteral("fileCookie"))}};
    if (result.value(QStringLiteral("cancel")).toBool()) {
        NotificationCenter::defaultCenter().post(QLatin1String(nn::kMailUploadCancelled), this, cookie);
    } else if (!result.value(QStringLiteral("ok")).toBool()) {
        NotificationCenter::defaultCenter().post(QLatin1String(nn::kMailUploadFailed), this, cookie);
    } else {
        NotificationCenter::defaultCenter().post(QLatin1String(nn::kMailUploadEnd), this,
                                                 {{QStringLiteral("packet"), result.value(QStringLiteral("packet"))},
                                                  {QLatin1String(nn::kKeyFileCookie), result.value(QStringLiteral("fileCookie"))}});
    }
}

} // namespace parley
