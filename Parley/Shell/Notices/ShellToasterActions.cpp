/*
 * Implements the notice actions by forwarding each one to the application controller held by
 * reference, or to the window managers reached through the controller's shell windows. The own
 * status comes from the shared own-info manager instead. The controller must outlive this object,
 * since every call except myStatus and showPopWindow goes through it.
 */
#include "ShellToasterActions.h"

#include "BuddyManagement/PLMyInfoManager.h"
#include "KCWindowFront.h"
#include "Shell/App/AppController.h"
#include "Shell/Windows/BridgePage.h"
#include "Shell/Windows/ChatManager.h"
#include "Shell/Windows/MessageWindowManager.h"
#include "Shell/Windows/ShellWindows.h"

#include <QWidget>

namespace parley::shell {

int ShellToasterActions::myStatus() { return PLMyInfoManager::sharedManager().status(); }

void ShellToasterActions::showPopWindow(QWidget *window)
{
    // A null window is ignored rather than dereferenced.
    if (!window)
        return;
    KCShowWindowInFront(window);
    window->activateWindow();
}

void ShellToasterActions::showBridgePageForSVC(const QString &svc, const QString &bridgeCode, int hFlag,
                                               const QString &url)
{
    mController.mShellWindows.bridgePage().showBridgePageForSVC(svc, bridgeCode, hFlag, url);
}

void ShellToasterActions::openMemo(const QVariantMap &memoInfo)
{
    // A missing cookie key gives an invalid QVariant whose string is empty, and that empty cookie
    // is still passed on.
    mController.getMemo(memoInfo.value(QStringLiteral("cookie")).toString());
    mController.mShellWindows.messageWindowManager().createReceiveMessageWindowWithInfo(memoInfo);
}

void ShellToasterActions::showVelaMemo() { mController.showVelaMemo(); }

void ShellToasterActions::showVelaMail() { mController.showVelaMail(); }

void ShellToasterActions::showConfirmMail() { mController.showConfirmMail(); }

void ShellToasterActions::openSessionManager() { mController.openSessionManager(); }

void ShellToasterActions::openChatRoom(const QString &buddyID)
{
    // The ID is wrapped in a braced initializer to build openChatRoom's parameter.
    mController.mShellWindows.chatManager().openChatRoom({buddyID});
}

void ShellToasterActions::setMiniNookNew(bool isNew) { mController.setMiniNookNew(isNew); }

void ShellToasterActions::setOrchardNew(bool isNew) { mController.setOrchardNew(isNew); }

} // namespace parley::shell
