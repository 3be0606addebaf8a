#pragma once

// One of the interfaces the application controller calls (see
// ShellWindows.h). Main thread only.

#include "BuddyManagement/PLBuddy.h"

#include <QList>
#include <QString>
#include <QVariantMap>

namespace parley::shell {

// The portal's pages, opened signed in through the bridge form.
class BridgePage
{
public:
    virtual ~BridgePage() = default;
    // A null param or returnURL leaves that field out; hFlag -1 means none.
    virtual void bridgePageCall(const QString &code, const QString &param, const QString &returnURL, int hFlag) = 0;
    virtual void removeBridgeFile() = 0;
    virtual void showCertFAQ() = 0;
    // The join and find-ID pages; `isVela`: the chosen domain is the portal's.
    virtual void showVelaJoin(bool isVela) = 0;
    virtual void showVelaFindID(bool isVela) = 0;

    // The other pages (they do nothing until the bridge page is registered).
    // A notice's page: `code` null and `hFlag` -1 take the service type's own.
    virtual void showBridgePageForSVC(const QString &, const QString &, int, const QString &) {}
    virtual void showVelaMsgBoxHelp() {}
    virtual void showVelaVelaComHome() {}
    virtual void showVelaOrchardHome() {}
    virtual void showParleyHome() {}
    virtual void showParleyFAQ() {}
    virtual void showParleyHottip() {}
    virtual void showParleyMininook() {}
    virtual void showParleyHelp() {}
    virtual void showConfirmMail() {}
    virtual void showVelaMemo() {}
    // A null ID opens the whole chat-log box.
    virtual void showVelaChat(const QString &) {}
    virtual void showVelaMail(bool) {}
    virtual void showVelaMainHomepage(bool) {}
    virtual void showOrchardMainHomepage(bool) {}
    virtual void showBuddyProfile(const PLBuddyPtr &) {}
    virtual void showProfile(const QString &) {}
    virtual void showMyProfile() {}
    virtual void showMyProfileSettings() {}
    virtual void showBuddyMininook(const PLBuddyPtr &) {}
    virtual void showMyMininook() {}
    // The buddy-list entries of the recipients (empty: none chosen).
    virtual void showVelaSMS(const QList<QVariantMap> &) {}
    // Where the form posts.
    virtual QString bridgePageUrl() { return {}; }
};

} // namespace parley::shell
