/*
 * Wires the shared file-transfer, peer-to-peer, cookie, chat-session and mail managers to one
 * another and to the registry, and implements the headless file commands on the shared
 * file-transfer manager. installTransferManagers runs before the session exists; attachSession
 * hands the session to the file-transfer manager and detachSession takes it back. Each command
 * gets its already split arguments and returns either a refusal text or nullopt, having stored in
 * *sent what the manager answered. Commands that name a cookie first ask the manager for that
 * cookie's info, so an unknown cookie is refused before any transfer is touched.
 */
#include "HeadlessTransferCommands.h"

#include "ChatManagement/PLChatSessionManager.h"
#include "FileTransfer/PLCookieManager.h"
#include "FileTransfer/PLFileTransferManager.h"
#include "FileTransfer/PLMailTransferManager.h"
#include "FileTransfer/PLP2PSessionManager.h"
#include "HeadlessOutput.h"
#include "Sessions/PLManagerRegistry.h"

#include <QDir>

namespace headless::transfer {

using parley::PLFileTransferManager;

void installTransferManagers(const TransferOptions &options)
{
    // A port of 0 leaves the choice to the kernel; the fixed flag goes with it so that port alone
    // is announced.
    parley::PLP2PSessionManager::setDefaultListenPort(quint16(options.p2pPort), options.p2pPortFixed);
    PLFileTransferManager &files = PLFileTransferManager::sharedManager();
    // An empty folder keeps the manager's own download path.
    if (!options.downloadFolder.isEmpty())
        files.setDownloadPath(options.downloadFolder);
    // Tick and delay together set the wait before a relay is asked for: 1000 ms times 10 ticks
    // gives 10 seconds.
    files.setTickInterval(options.tickMs);
    files.setRelayDelayTicks(options.relayDelayTicks);
    // The file-transfer and chat-session managers are pointed at each other both ways, so each can
    // reach the other.
    files.setChatSessionManager(&parley::PLChatSessionManager::sharedManager());
    parley::PLChatSessionManager::sharedManager().setFileTransferManager(&files);
    parley::PLManagerRegistry::setCookieManager(&parley::PLCookieManager::sharedManager());
    parley::PLManagerRegistry::setP2PSessionManager(&parley::PLP2PSessionManager::sharedManager());
    parley::PLManagerRegistry::setFileTransferManager(&files);
    parley::PLManagerRegistry::setMailTransferManager(&parley::PLMailTransferManager::sharedManager());
}

void attachSession(parley::PLParleySession &session) { PLFileTransferManager::sharedManager().setSession(&session); }

// The null is passed with the session pointer type, so the manager holds no session once the
// account session goes.
void detachSession() { PLFileTransferManager::sharedManager().setSession(static_cast<parley::PLParleySession *>(nullptr)); }

// Paths from the third argument on are made absolute against the current folder, e.g. "a.txt" run
// from /tmp becomes /tmp/a.txt; uploadFiles gets the ID (second argument) before the room key
// (first), so args must hold at least those two.
Result offer(HeadlessContext &, const QStringList &args, bool *sent)
{
    QStringList paths;
    for (const QString &path : args.mid(2))
        paths.append(QDir::current().absoluteFilePath(path));
    *sent = PLFileTransferManager::sharedManager().uploadFiles(paths, args[1], args[0]);
    return std::nullopt;
}

Result accept(HeadlessContext &, const QStringList &args, bool *sent)
{
    PLFileTransferManager &files = PLFileTransferManager::sharedManager();
    // An empty info map means the manager knows no such cookie.
    if (files.fileInfoForCookie(args[0]).isEmpty())
        return QStringLiteral("no file \"%1\"").arg(args[0]);
    if (args.size() > 1) {
        // The folder must exist; it is set as an absolute path on the shared manager, so it stays
        // the download path for later accepts as well.
        if (!QDir(args[1]).exists())
            return QStringLiteral("no folder \"%1\"").arg(args[1]);
        files.setDownloadPath(QDir(args[1]).absolutePath());
    }
    *sent = files.acceptDownloadFor(args[0]);
    return std::nullopt;
}

Result refuse(HeadlessContext &, const QStringList &args, bool *sent)
{
    PLFileTransferManager &files = PLFileTransferManager::sharedManager();
    // Same unknown-cookie check as accept, so refusing an unknown cookie never reaches
    // rejectDownloadFor.
    if (files.fileInfoForCookie(args[0]).isEmpty())
        return QStringLiteral("no file \"%1\"").arg(args[0]);
    *sent = files.rejectDownloadFor(args[0]);
    return std::nullopt;
}

Result cancel(HeadlessContext &, const QStringList &args, bool *sent)
{
    PLFileTransferManager &files = PLFileTransferManager::sharedManager();
    // The stored info picks the direction: isDownload true cancels a download, while false or a
    // missing entry cancels an upload.
    const QVariantMap info = files.fileInfoForCookie(args[0]);
    if (info.isEmpty())
        return QStringLiteral("no file \"%1\"").arg(args[0]);
    *sent = info.value(QStringLiteral("isDownload")).toBool() ? files.cancelDownloadFor(args[0])
                                                              : files.cancelUploadFor(args[0]);
    return std::nullopt;
}

// Always reports sent as true and prints the port the peer-to-peer manager holds at that moment.
Result port(HeadlessContext &context, const QStringList &, bool *sent)
{
    // Asked for by whoever started the client on port 0 and must reach it.
    context.output.p2pPort(parley::PLP2PSessionManager::sharedManager().p2pPortNo());
    *sent = true;
    return std::nullopt;
}

} // namespace headless::transfer
