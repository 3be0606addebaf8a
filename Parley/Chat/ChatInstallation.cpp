/*
 * Installs the chat manager in the shell, the session manager and the buddy list, and installs the
 * transfer controller and save dialogs in the file-transfer manager. The destructor undoes each
 * registration in reverse order before the objects behind them go.
 */
#include "ChatInstallation.h"

#include "BuddyList/BuddyListCommands.h"
#include "ChatManagement/PLChatSessionManager.h"
#include "DistributedNotificationCenter.h"
#include "FileTransfer/PLFileTransferManager.h"
#include "NotificationCenter.h"
#include "Shell/Windows/ShellWindows.h"

namespace parley {

ChatInstallation::ChatInstallation(shell::ShellWindows &windows, shell::MessengerHost &host,
                                   BuddyListCommands *buddyCommands, DistributedNotificationCenter *plugInCenter,
                                   shell::UrlOpener *opener)
    : mShellWindows(windows),
      mBuddyCommands(buddyCommands),
      mManager(std::make_unique<ChatManager>(windows, PLChatSessionManager::sharedManager(),
                                             NotificationCenter::defaultCenter(), ChatManager::facadeAccount(host))),
      mPort(PLFileTransferManager::sharedManager())
{
    // Without a given plug-in bus, the default distributed center serves both the manager and the
    // conversation-request listener.
    DistributedNotificationCenter &bus = plugInCenter ? *plugInCenter : DistributedNotificationCenter::defaultCenter();
    mManager->setPlugInCenter(&bus);
    mManager->setUrlOpener(opener);
    mManager->setMessengerHost(&host);
    mManager->listenForConversationRequests(bus);
    // The session manager and the buddy commands get the manager's core interface, not the manager
    // itself.
    PLChatSessionManager::sharedManager().setChatWindows(&mManager->coreInterface());
    mShellWindows.setChatManager(mManager.get());
    // The menus' actions and the rows' double-click alike.
    if (mBuddyCommands)
        mBuddyCommands->setChatManager(&mManager->coreInterface());
    // The transfer controller is built only after mManager exists, because it takes a pointer to
    // it.
    mTransfers = std::make_unique<TransferController>(windows, mPort, mManager.get(),
                                                      NotificationCenter::defaultCenter());
    mShellWindows.setTransferController(mTransfers.get());
    PLFileTransferManager::sharedManager().setSaveQuestion(&mSaveDialogs);
}

// Registrations are cleared before the objects they point to are reset. This leaves no shared
// manager holding a pointer to a destroyed object.
ChatInstallation::~ChatInstallation()
{
    PLFileTransferManager::sharedManager().setSaveQuestion(nullptr);
    mShellWindows.setTransferController(nullptr);
    mTransfers.reset();
    if (mBuddyCommands)
        mBuddyCommands->setChatManager(nullptr);
    mShellWindows.setChatManager(nullptr);
    PLChatSessionManager::sharedManager().setChatWindows(nullptr);
    // The manager is reset last, after the transfer controller that points to it and every
    // registration of its interface are gone.
    mManager.reset();
}

} // namespace parley
