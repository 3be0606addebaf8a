// The account session's reactions that keep the buddy list and the groups in
// step with the server: the group and buddy lines of the sign-in, the replies
// to the buddy and group operations (matched through the job queue) and the
// changes the server reports on its own (tid "0").
#include "PLParleySession.h"

#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyManagement/PLGLSTManager.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "Log.h"
#include "NotificationNames.h"
#include "PLDPLSession.h"
#include "PLDPSession.h"
#include "PLInfoFields.h"
#include "PLShellServices.h"
#include "Utils/PrefsManager.h"

namespace parley {

namespace {

using infofields::has;
using infofields::text;
// Any other tid names the request this message answers, and the handlers below look that request
// up in mJobs by the tid to learn what was asked.
bool isServerStarted(const QVariantMap &info) { return text(info, "tid") == QLatin1String("0"); }

} // namespace

// Takes one line of the sign-in's group list, or one stored line during a replay, and files it by
// type. Only a line marked last closes the recording and announces the finished list. An Unknown
// line returns first, so its last mark closes nothing.
void PLParleySession::dpSessionGroupLineReceived(PLDPSession *session, const PLGroupInfo &line)
{
    PL_GUARD_OBJECT(session);
    PLBuddyManager &buddies = PLBuddyManager::sharedManager();
    PLGLSTManager &cache = PLGLSTManager::sharedManager();
    switch (line.type) {
    case PLGroupInfo::Buddy: {
        // Runs on every buddy line with the line's count of buddy lines, so the manager is told
        // the list's size before the buddies are made.
        buddies.reserveBuddies(line.lineCount);
        const PLBuddyPtr buddy = buddies.createBuddyForCMN(line.buddyCMN);
        PL_GUARD_OBJECT(buddy);
        // Also the default group, which the list need not name.
        const PLGroupPtr group = buddies.groupToFileIn(line.groupID);
        PL_GUARD_OBJECT(group);
        group->addBuddy(buddy);
        // A group ID that equals the group's own ID but lives in another buffer is swapped for the
        // group's copy. When groupToFileIn files the buddy under another group, the IDs differ and
        // the line is stored as received. Its own ID is then kept, so a replay files it the same
        // way.
        if (line.groupID.constData() != group->groupID().constData() && line.groupID == group->groupID()) {
            // The record shares the group's copy of its ID rather than the
            // line's, which the session reuses for the next line.
            PLGroupInfo record = line;
            record.groupID = group->groupID();
            cache.saveInfo(std::move(record));
        } else {
            cache.saveInfo(line);
        }
        break;
    }
    case PLGroupInfo::Group: {
        const PLGroupPtr group = buddies.createGroupForID(line.groupID);
        PL_GUARD_OBJECT(group);
        group->setGroupName(line.groupName);
        cache.saveInfo(line);
        break;
    }
    case PLGroupInfo::Cache:
        // A fresh download follows. The old list is cleared, and a recording opens with this cache
        // line as its first stored line, which is why a replay starts at index 1.
        if (line.willDownloadGroup) {
            post(notifications::kGroupInfoWillDownload);
            buddies.reset();
            cache.beginSave(line.toVariantMap());
        } else {
            // The cached list is current. A download still open is not that
            // list: it is dropped, with what it filled in, and the list as
            // stored is replayed.
            if (cache.mSaveFlag()) {
                // Abandoning first leaves no recording open, which replayGroupCache requires
                // before it runs.
                cache.abandonSave();
                buddies.reset();
            }
            replayGroupCache(session);
        }
        // Group changes carry the number the client holds: keep the list's
        // number, else the first change after sign-in would claim number 0.
        buddies.setGroupCacheNo(qint32(line.groupCacheNo));
        break;
    case PLGroupInfo::EmptyList:
        // The account has no groups: nothing to make or store; the list ends below.
        break;
    // Returns rather than breaks, so an Unknown line never closes a recording, even when it is
    // marked last.
    case PLGroupInfo::Unknown:
        plLog(QStringLiteral("Unknown type"));
        return;
    }
    // A download stays open across calls until a line with isLast arrives. endSave then stores
    // what was recorded since beginSave.
    if (line.isLast) {
        cache.endSave();
        post(notifications::kGroupInfoDidDownloaded);
    }
}

void PLParleySession::replayGroupCache(PLDPSession *session)
{
    // Line 0 is the cache line itself. With no recording open the replayed
    // lines are saved nowhere, so the list does not change under the loop;
    // a stored line of any other kind than group or buddy (a damaged file)
    // is skipped, for it would open a recording or replay again.
    PLGLSTManager &cache = PLGLSTManager::sharedManager();
    // Replays only when no recording is open. The caller abandons an open one just before the
    // call.
    PL_GUARD_FLAG(!cache.mSaveFlag());
    // The count is read once. Replayed lines are saved nowhere, so the loop's end stays fixed.
    const qsizetype end = cache.count();
    for (qsizetype i = 1; i < end; ++i) {
        // A missing line is logged and skipped, and the loop goes on with the next index.
        std::optional<PLGroupInfo> stored = cache.lineAtIndex(i);
        if (!stored) {
            plLogNil(__FILE__, __LINE__);
            continue;
        }
        if (stored->type != PLGroupInfo::Group && stored->type != PLGroupInfo::Buddy) {
            plLog(QStringLiteral("group cache line %1 is neither a group nor a buddy; skipped").arg(i));
            continue;
        }
        // The list ends once, below, whatever line is marked last: an empty
        // list is stored as its cache line alone, with no line to end it.
        stored->isLast = false;
        dpSessionGroupLineReceived(session, *stored);
    }
    post(notifications::kGroupInfoDidDownloaded);
}

// Sets every field of the line on the buddy for the line's CMN. The call that follows depends on
// the session: a null session takes the sign-in path, so its last line still completes the list.
void PLParleySession::dpSessionBuddyLineReceived(PLDPSession *session, const PLBuddyInfo &line)
{
    const PLBuddyPtr buddy = PLBuddyManager::sharedManager().createBuddyForCMN(line.cmn);
    PL_GUARD_OBJECT(buddy);
    buddy->setVelaID(line.velaID);
    buddy->setName(line.name);
    buddy->setNickName(line.nickName);
    buddy->setBuddyFlags(line.buddyFlag);
    buddy->setMobile(line.mobile);
    buddy->setOrchardCMN(line.orchardCMN);
    // Once signed in, a line (the server's news of a buddy, a list fetched
    // again) changes that buddy; the sign-in's end is not run again, which
    // would set the own status back and restart the keepalive.
    if (session && session->isLoggedIn())
        PLBuddyManager::sharedManager().postBuddyUpdatedNotification(line.velaID);
    else if (line.isLast)
        buddyListCompleted();
}

// Answers a block, unblock or add request through its job's desc. A server-started change returns
// after the buddy lookup and changes nothing.
void PLParleySession::dpSessionBuddyFlagChanged(PLDPSession *, const QVariantMap &info)
{
    PL_GUARD_OBJECT(has(info, "cmn"));
    const PLBuddyPtr buddy = PLBuddyManager::sharedManager().buddyForCMN(text(info, "cmn"));
    PL_GUARD_OBJECT(buddy);
    if (isServerStarted(info))
        return;
    const QString tid = text(info, "tid");
    const auto job = mJobs.job(tid);
    PL_GUARD_OBJECT(job);
    const QString desc = job->value(QStringLiteral("desc")).toString();
    // Block and unblock move the buddy between the AL and BL lists by setting one bit and clearing
    // the other.
    if (desc == QLatin1String("block buddy")) {
        buddy->setBuddyFlagALBit(false);
        buddy->setBuddyFlagBLBit(true);
    } else if (desc == QLatin1String("unblock buddy")) {
        buddy->setBuddyFlagALBit(true);
        buddy->setBuddyFlagBLBit(false);
    } else if (desc == QLatin1String("add buddy")) {
        buddy->setBuddyFlagFLBit(true);
        PLBuddyManager::sharedManager().addBuddy(buddy->buddyCMN(), QLatin1String(PLBuddyManager::kDefaultGroupID));
    }
    // Any other desc changes no bit but still posts the update and drops the job.
    PLBuddyManager::sharedManager().postBuddyUpdatedNotification(buddy->velaID());
    mJobs.remove(tid);
}

// Another user added this account. The buddy for fromCMN is looked up or made, and its RL bit
// marks that.
void PLParleySession::dpSessionUserRegistersMeToBuddyListNotificationReceived(PLDPSession *, const QVariantMap &info)
{
    PL_GUARD_OBJECT(has(info, "fromCMN"));
    PLBuddyManager &buddies = PLBuddyManager::sharedManager();
    const PLBuddyPtr buddy = buddies.createBuddyForCMN(text(info, "fromCMN"));
    PL_GUARD_OBJECT(buddy);
    buddy->setBuddyFlagRLBit(true);
    buddies.postRequestAddBuddyReceivedNotification(info);
}

void PLParleySession::dpSessionRequestRemoveBuddyResultReceived(PLDPSession *, const QVariantMap &info)
{
    const QString tid = text(info, "tid");
    // Because take removes the job on lookup, a later failed guard leaves nothing queued for this
    // tid.
    const auto job = mJobs.take(tid); // removed on every path once found
    PL_GUARD_OBJECT(job);
    const QString targetID = job->value(QStringLiteral("targetID")).toString();
    const QString targetCMN = job->value(QStringLiteral("targetCMN")).toString();
    const QString flag = job->value(QStringLiteral("flag")).toString();
    // The target and the list to leave come from the request, and the new cache number comes from
    // the reply. If any of them is missing, nothing changes.
    PL_GUARD_OBJECT(has(info, "groupCache") && !targetID.isEmpty() && !targetCMN.isEmpty() && !flag.isEmpty());
    PLBuddyManager &buddies = PLBuddyManager::sharedManager();
    const PLBuddyPtr buddy = buddies.buddyForCMN(targetCMN);
    PL_GUARD_OBJECT(buddy);
    // Only FL, AL or BL clears a bit. Any other flag text clears none, though the steps below
    // still run.
    if (flag == QLatin1String("FL"))
        buddy->setBuddyFlagFLBit(false);
    else if (flag == QLatin1String("AL"))
        buddy->setBuddyFlagALBit(false);
    else if (flag == QLatin1String("BL"))
        buddy->setBuddyFlagBLBit(false);
    // When the four-character flag string reads all zeros, the buddy is on no list and is removed
    // entirely.
    if (buddy->buddyFlags() == QLatin1String("0000"))
        buddies.removeBuddyWithCMN(targetCMN);
    // Off the list (FL), the buddy no longer keeps a default group made for it.
    buddies.dropEmptiedDefaultGroup();
    buddies.setGroupCacheNo(text(info, "groupCache").toInt());
    buddies.postBuddyUpdatedNotification(targetID);
}

void PLParleySession::dpSessionUserRemovesMeToBuddyListNotificationReceived(PLDPSession *, const QVariantMap &info)
{
    // The other user took this account off their list. Nothing happens unless the buddy is already
    // known.
    PL_GUARD_OBJECT(has(info, "fromCMN") && has(info, "fromID"));
    PLBuddyManager &buddies = PLBuddyManager::sharedManager();
    const PLBuddyPtr buddy = buddies.buddyForCMN(text(info, "fromCMN"));
    PL_GUARD_OBJECT(buddy);
    // A type of 3 clears this account's FL bit for that buddy. Any other type, or none, clears the
    // RL bit.
    if (info.value(QStringLiteral("type")).toInt() == 3)
        buddy->setBuddyFlagFLBit(false);
    else
        buddy->setBuddyFlagRLBit(false);
    buddies.postBuddyUpdatedNotification(text(info, "fromID"));
}

void PLParleySession::dpSessionRejectAddBuddyResultReceived(PLDPSession *, const QVariantMap &info)
{
    const auto job = mJobs.take(text(info, "tid"));
    // The job must carry targetID, because the update notification is posted under the requested
    // ID, not an ID from the reply.
    PL_GUARD_OBJECT(job && has(info, "targetCMN") && job->contains(QStringLiteral("targetID")));
    PLBuddyManager &buddies = PLBuddyManager::sharedManager();
    const PLBuddyPtr buddy = buddies.buddyForCMN(text(info, "targetCMN"));
    PL_GUARD_OBJECT(buddy);
    // A rejected add leaves the buddy on the block list alone, with FL, AL and RL cleared.
    buddy->setBuddyFlagFLBit(false);
    buddy->setBuddyFlagALBit(false);
    buddy->setBuddyFlagBLBit(true);
    buddy->setBuddyFlagRLBit(false);
    buddies.postBuddyUpdatedNotification(job->value(QStringLiteral("targetID")).toString());
}

// Completes an accepted add. The buddy must already exist, since buddyForCMN does not make one,
// and no update notification is posted here.
void PLParleySession::dpSessionAcceptAddBuddyResultReceived(PLDPSession *, const QVariantMap &info)
{
    PL_GUARD_OBJECT(has(info, "targetCMN") && has(info, "targetName") && has(info, "groupCache"));
    QString buddyID;
    QString groupID;
    // A server-started acceptance carries the ID and group itself, and the shell's add-buddy
    // widget for that CMN is closed. A reply takes both from its job.
    if (isServerStarted(info)) {
        buddyID = text(info, "targetID");
        groupID = text(info, "targetGID");
        PLShellServices::shared().removeAddBuddyWidget(text(info, "targetCMN"));
    } else {
        const auto job = mJobs.take(text(info, "tid"));
        PL_GUARD_OBJECT(job);
        buddyID = job->value(QStringLiteral("velaID")).toString();
        groupID = job->value(QStringLiteral("groupID")).toString();
    }
    PLBuddyManager &buddies = PLBuddyManager::sharedManager();
    const PLBuddyPtr buddy = buddies.buddyForCMN(text(info, "targetCMN"));
    PL_GUARD_OBJECT(!buddyID.isEmpty() && !groupID.isEmpty() && buddy);
    buddy->setName(text(info, "targetName"));
    buddy->setVelaID(buddyID);
    buddy->setBuddyFlagFLBit(true);
    buddy->setBuddyFlagALBit(true);
    // If no group is found for the ID, the buddy stays unfiled, but the flags and the cache number
    // are still set.
    if (const PLGroupPtr group = buddies.groupToFileIn(groupID))
        group->addBuddy(buddy);
    buddies.setGroupCacheNo(text(info, "groupCache").toInt());
}

void PLParleySession::dpSessionRequestAddBuddyResultReceived(PLDPSession *, const QVariantMap &info)
{
    PL_GUARD_OBJECT(has(info, "event") && has(info, "targetCMN") && has(info, "targetName") && has(info, "groupCache"));
    // Only a REQST event adds the buddy. Any other event ends here, and a reply's job is dropped.
    const bool isRequest = text(info, "event") == QLatin1String("REQST");
    QString buddyID;
    QString groupID;
    const QString tid = text(info, "tid");
    if (isServerStarted(info)) {
        if (!isRequest)
            return;
        buddyID = text(info, "targetID");
        groupID = text(info, "targetGID");
    } else {
        // The job is read, not taken. It is removed at the end, or when the event is not a
        // request.
        const auto job = mJobs.job(tid);
        PL_GUARD_OBJECT(job && job->contains(QStringLiteral("velaID")));
        if (!isRequest) {
            mJobs.remove(tid);
            return;
        }
        buddyID = job->value(QStringLiteral("velaID")).toString();
        groupID = job->value(QStringLiteral("groupID")).toString();
    }
    PLBuddyManager &buddies = PLBuddyManager::sharedManager();
    const PLGroupPtr group = buddies.groupToFileIn(groupID);
    // Unlike the accept reply, this makes the buddy when the CMN is new.
    const PLBuddyPtr buddy = buddies.createBuddyForCMN(text(info, "targetCMN"));
    PL_GUARD_OBJECT(group && buddy);
    buddy->setName(text(info, "targetName"));
    buddy->setVelaID(buddyID);
    buddy->setBuddyFlagFLBit(true);
    buddy->setBuddyFlagALBit(true);
    group->addBuddy(buddy);
    buddies.postAddBuddyResultReceivedNotification(buddyID);
    buddies.setGroupCacheNo(text(info, "groupCache").toInt());
    // A server-started reply has no job to remove.
    if (!isServerStarted(info))
        mJobs.remove(tid);
}

void PLParleySession::dpSessionAddGroupResultReceived(PLDPSession *, const QVariantMap &info)
{
    // The cache number is stored before the job lookup, so it is kept even when no job matches.
    PL_GUARD_OBJECT(has(info, "groupID") && has(info, "newGroupCache"));
    PLBuddyManager &buddies = PLBuddyManager::sharedManager();
    buddies.setGroupCacheNo(text(info, "newGroupCache").toInt());
    // The group is made before its name is known. A failed name check below leaves it unnamed.
    const PLGroupPtr group = buddies.createGroupForID(text(info, "groupID"));
    QString name;
    if (isServerStarted(info)) {
        name = text(info, "groupName");
    } else {
        const auto job = mJobs.take(text(info, "tid"));
        PL_GUARD_OBJECT(job);
        name = job->value(QStringLiteral("groupName")).toString();
    }
    // Rejects only a name that is absent. An empty name is still applied.
    PL_GUARD_OBJECT(group && !name.isNull());
    group->setGroupName(name);
    buddies.postGroupUpdatedNotification(group);
}

void PLParleySession::dpSessionRemoveGroupResultReceived(PLDPSession *, const QVariantMap &info)
{
    PL_GUARD_OBJECT(has(info, "newGroupCache"));
    PLBuddyManager &buddies = PLBuddyManager::sharedManager();
    // Stored first, as in the other group replies, so a missing job does not lose the number.
    buddies.setGroupCacheNo(text(info, "newGroupCache").toInt());
    QString groupID;
    if (isServerStarted(info)) {
        groupID = text(info, "groupID");
    } else {
        const auto job = mJobs.take(text(info, "tid"));
        PL_GUARD_OBJECT(job);
        groupID = job->value(QStringLiteral("groupID")).toString();
    }
    PL_GUARD_OBJECT(!groupID.isEmpty());
    buddies.removeGroupWithID(groupID);
    // A null group tells listeners the list changed as a whole, not one named group.
    buddies.postGroupUpdatedNotification(nullptr);
}

void PLParleySession::dpSessionRenameGroupResultReceived(PLDPSession *, const QVariantMap &info)
{
    PL_GUARD_OBJECT(has(info, "newGroupCache"));
    PLBuddyManager &buddies = PLBuddyManager::sharedManager();
    buddies.setGroupCacheNo(text(info, "newGroupCache").toInt());
    // Reads the group ID and name from the reply itself when the server started the change, and
    // otherwise from the request's job.
    QVariantMap source = info;
    if (!isServerStarted(info)) {
        const auto job = mJobs.take(text(info, "tid"));
        PL_GUARD_OBJECT(job);
        source = *job;
    }
    const PLGroupPtr group = buddies.groupForID(text(source, "groupID"));
    PL_GUARD_OBJECT(group && has(source, "groupName"));
    group->setGroupName(text(source, "groupName"));
    buddies.postGroupUpdatedNotification(group);
}

// Applies the reply to a bulk remove, copy or move. A server-started reply brings its own
// space-separated lines, and a reply to a request brings per-item codes matched against the job's
// item list.
void PLParleySession::applyBulkReply(const QVariantMap &info, const QString &expectedDesc, const char *infoKey)
{
    PLBuddyManager &buddies = PLBuddyManager::sharedManager();
    // Later group commands carry the number the client holds.
    if (has(info, "newGroupCache"))
        buddies.setGroupCacheNo(text(info, "newGroupCache").toInt());
    const bool removing = expectedDesc == QLatin1String("removeBuddies");
    // Any desc other than removal or move is applied as a copy.
    const bool moving = expectedDesc == QLatin1String("moveBuddies");
    if (isServerStarted(info)) {
        for (const QString &line : info.value(QStringLiteral("lines")).toStringList()) {
            // Field 1 is the buddy's CMN, field 3 the source group and field 4 the target. For
            // example, "x c1 y g1 g2" moves c1 from g1 to g2, while a removal needs only four
            // fields. Lines with too few fields are skipped.
            const QStringList parts = line.split(QLatin1Char(' '));
            if (removing && parts.size() > 3)
                buddies.removeBuddy(parts[1], parts[3]);
            else if (!removing && parts.size() > 4 && moving)
                buddies.moveBuddy(parts[1], parts[3], parts[4]);
            else if (!removing && parts.size() > 4)
                buddies.copyBuddy(parts[1], parts[3], parts[4]);
        }
        buddies.postGroupUpdatedNotification(nullptr);
        return;
    }
    const QString tid = text(info, "tid");
    const auto job = mJobs.job(tid);
    PL_GUARD_OBJECT(job && has(info, "resultArray"));
    // A job for some other kind of request stops here and is left in the queue.
    PL_GUARD_FLAG(job->value(QStringLiteral("desc")).toString() == expectedDesc);
    const QVariantList items = job->value(QLatin1String(infoKey)).toList();
    PL_GUARD_OBJECT(!items.isEmpty());
    const QVariantList results = info.value(QStringLiteral("resultArray")).toList();
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Result i is a map keyed by the text of i. For example, [{"0":"100"},{"1":"200"}] applies
        // only the first item. A result list shorter than the item list yields an empty code, and
        // those items are skipped.
        const QString code = results.value(i).toMap().value(QString::number(i)).toString();
        if (code != QLatin1String("100"))
            continue;
        const QVariantMap item = items[i].toMap();
        const QString cmn = text(item, "buddyCMN");
        if (removing)
            buddies.removeBuddy(cmn, text(item, "fromGID"));
        else if (moving)
            buddies.moveBuddy(cmn, text(item, "fromGID"), text(item, "targetGID"));
        else
            buddies.copyBuddy(cmn, text(item, "fromGID"), text(item, "targetGID"));
    }
    // Posted and the job dropped even when no item succeeded.
    buddies.postGroupUpdatedNotification(nullptr);
    mJobs.remove(tid);
}

void PLParleySession::dpSessionRemoveBuddiesResultReceived(PLDPSession *, const QVariantMap &info)
{
    applyBulkReply(info, QStringLiteral("removeBuddies"), "removeInfoArray");
}

void PLParleySession::dpSessionCopyBuddiesResultReceived(PLDPSession *, const QVariantMap &info)
{
    applyBulkReply(info, QStringLiteral("copyBuddies"), "copyInfoArray");
}

void PLParleySession::dpSessionMoveBuddiesResultReceived(PLDPSession *, const QVariantMap &info)
{
    // Only the move reply clears this before the shared handling.
    PLShellServices::shared().clearOrButtonX();
    applyBulkReply(info, QStringLiteral("moveBuddies"), "moveInfoArray");
}

void PLParleySession::dpSessionBuddyStatusChanged(PLDPSession *, const QVariantMap &info)
{
    PL_GUARD_OBJECT(has(info, "userID") && has(info, "status") && has(info, "packetType"));
    const QString userID = text(info, "userID");
    // A status for this account's own login ID changes the account's own presence, not a buddy.
    if (userID == PLMyInfoManager::sharedManager().loginID())
        return applyOwnPresence(text(info, "status"));
    PLBuddyManager &buddies = PLBuddyManager::sharedManager();
    const PLBuddyPtr buddy = buddies.buddyForID(userID);
    PL_GUARD_OBJECT(buddy);
    const qint32 before = buddy->status();
    // The status letter is upper-cased here before mapping. applyOwnPresence receives it
    // unchanged.
    const qint32 now = PLBuddyManager::buddyStatusFrom(text(info, "status").toUpper());
    buddy->setTalkAvailable(text(info, "noteOnly").toInt() > 0);
    buddy->setStatus(now);
    // Login and logout notifications fire only for NTFY packets, and only when the status crosses
    // zero. For example, going from 0 to 2 posts a login and going from 2 to 0 posts a logout,
    // while going from 2 to 3 posts only the update.
    if (text(info, "packetType") == QLatin1String("NTFY")) {
        if (before != 0 && now == 0)
            buddies.postBuddyLogoutNotification(userID);
        else if (before == 0 && now != 0)
            buddies.postBuddyLoggedInNotification(userID);
    }
    buddies.postBuddyUpdatedNotification(userID);
}

// Lower-case "a" never sets a status code. It only makes the shell go idle, and only when the away
// check is on in the preferences.
void PLParleySession::applyOwnPresence(const QString &letter)
{
    PLShellServices &shell = PLShellServices::shared();
    PLMyInfoManager &me = PLMyInfoManager::sharedManager();
    if (letter == QLatin1String("a")) {
        if (PrefsManager::general_IsCheckAway())
            shell.goIdleFromServer();
    } else {
        static const QMap<QString, int> kCodes{{QStringLiteral("A"), 3}, {QStringLiteral("B"), 2},
                                               {QStringLiteral("M"), 5}, {QStringLiteral("O"), 1},
                                               {QStringLiteral("P"), 4}, {QStringLiteral("X"), 0}};
        // A letter missing from the table falls back to 1, the same code as "O", but only "O"
        // itself sets notiOnline.
        const int code = kCodes.value(letter, 1);
        if (letter == QLatin1String("O"))
            shell.setNotiOnline(true);
        shell.changeStatusMainWindow(code);
        me.setStatus(code);
    }
    // Posted for every letter, including "a" and unknown ones.
    post(notifications::kMyStatusChanged, {{QStringLiteral("status"), letter}});
}

void PLParleySession::dpSessionBuddyNickNameChanged(PLDPSession *, const QVariantMap &info)
{
    PL_GUARD_OBJECT(has(info, "velaID") && has(info, "nickName"));
    const PLBuddyPtr buddy = PLBuddyManager::sharedManager().buddyForID(text(info, "velaID"));
    PL_GUARD_OBJECT(buddy);
    buddy->setNickName(text(info, "nickName"));
    PLBuddyManager::sharedManager().postBuddyUpdatedNotification(text(info, "velaID"));
}

void PLParleySession::dpSessionBuddyInfoUpdateNotificaionReceived(PLDPSession *, const QVariantMap &info)
{
    // The update is dropped unless all six keys are present. Only the mobile number is written to
    // the buddy.
    for (const char *key : {"velaID", "mobile", "orcmn", "musicDate", "eweryn", "birth"})
        PL_GUARD_OBJECT(has(info, key));
    const PLBuddyPtr buddy = PLBuddyManager::sharedManager().buddyForID(text(info, "velaID"));
    PL_GUARD_OBJECT(buddy);
    buddy->setMobile(text(info, "mobile"));
    PLBuddyManager::sharedManager().postBuddyUpdatedNotification(text(info, "velaID"));
}

} // namespace parley
