// The portal links (Shell/Web/PortalLinks) are the controller's; and what a
// pop-up notice's click opens (ToasterActions): the portal's pages, a memo,
// a chat, the session list, a sister-service page.
#include "AppController.h"

#include "BuddyManagement/PLMyInfoManager.h"
#include "KCWindowFront.h"
#include "Shell/Web/PortalLinks.h"
#include "Shell/Windows/BridgePage.h"
#include "Shell/Windows/ChatManager.h"
#include "Shell/Windows/MessageWindowManager.h"

#include <QWidget>

namespace parley::shell {

void AppController::showVelaMemo() { mPortal->showVelaMemo(); }

void AppController::showVelaMail() { mPortal->showVelaMail(); }

void AppController::showConfirmMail() { mPortal->showConfirmMail(); }

int AppController::myStatus() { return PLMyInfoManager::sharedManager().status(); }

void AppController::showPopWindow(QWidget *window)
{
    if (!window)
        return;
    KCShowWindowInFront(window);
    window->activateWindow();
}

void AppController::showBridgePageForSVC(const QString &svc, const QString &bridgeCode, int hFlag, const QString &url)
{
    mShellWindows.bridgePage().showBridgePageForSVC(svc, bridgeCode, hFlag, url);
}

void AppController::openMemo(const QVariantMap &memoInfo)
{
    mSession->getMemo(memoInfo.value(QStringLiteral("cookie")).toString());
    mShellWindows.messageWindowManager().createReceiveMessageWindowWithInfo(memoInfo);
}

void AppController::openChatRoom(const QString &buddyID) { mShellWindows.chatManager().openChatRoom({buddyID}); }

} // namespace parley::shell
