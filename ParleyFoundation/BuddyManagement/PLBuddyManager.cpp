/*
 * Keeps the signed-in user's buddies, one shared record per CMN, and the groups that file them,
 * and answers lookups over both. Buddies live in a dictionary keyed by CMN. Lookups by vela, Q7 or
 * orchard number scan a copy sorted by CMN, which is rebuilt only after the dictionary changes.
 * Group lookups by ID go through an index that is rebuilt after the group dictionary changes.
 * Filing into the default group creates that group when it is missing, and a group made that way
 * is dropped again once none of its buddies has the FL bit. Changes are announced through the
 * default notification center with the manager as sender.
 */
#include "PLBuddyManager.h"

#include "PLBuddyArena.h"

#include "Log.h"
#include "NotificationNames.h"
#include "Utils/KCUtilities.h"

#include <algorithm>

namespace parley {

namespace nn = notifications;

namespace {

// Indexed by status number, so statusCharFrom(2) gives "B". buddyStatusFrom reads back only O, B,
// A, P and M; "X", "a" and any other letter give 0.
const char *const kStatusLetters[] = {"X", "O", "B", "A", "P", "M", "a"};

} // namespace

PLBuddyManager &PLBuddyManager::sharedManager()
{
    static PLBuddyManager instance;
    return instance;
}

PLBuddyManager::PLBuddyManager()
{
    // Listens for the buddy-info download from any sender and then has every group run
    // checkNotFLBuddy. The lambda captures this, so the destructor must remove the observer.
    mDownloadObserver = NotificationCenter::defaultCenter().addObserver(
        QLatin1String(nn::kBuddyInfoDidDownloaded), nullptr, [this](const Notification &) {
            for (const PLGroupPtr &group : std::as_const(mGroupDict_))
                group->checkNotFLBuddy();
        });
}

PLBuddyManager::~PLBuddyManager()
{
    NotificationCenter::defaultCenter().removeObserver(mDownloadObserver);
}

QString PLBuddyManager::statusCharFrom(qint32 status)
{
    // A number outside the table, such as -1 or 7, gives an empty string.
    if (status < 0 || status >= qint32(std::size(kStatusLetters)))
        return QString();
    return QLatin1String(kStatusLetters[status]);
}

qint32 PLBuddyManager::buddyStatusFrom(const QString &letter)
{
    static const struct {
        const char *letter;
        qint32 status;
    } table[] = {{"O", 1}, {"A", 3}, {"B", 2}, {"P", 4}, {"M", 5}};
    for (const auto &entry : table) {
        if (letter == QLatin1String(entry.letter))
            return entry.status;
    }
    return 0;
}

const QList<std::pair<QString, PLBuddyPtr>> &PLBuddyManager::buddiesInOrder() const
{
    // Rebuilt only after storeBuddy, setMBuddyDict or createBuddyForCMN has marked it stale. The
    // returned list's contents change at the next rebuild, so callers must not hold it across
    // changes to the dictionary.
    if (mBuddiesInOrderStale_) {
        mBuddiesInOrder_.clear();
        mBuddiesInOrder_.reserve(mBuddyDict_.size());
        for (auto it = mBuddyDict_.cbegin(); it != mBuddyDict_.cend(); ++it)
            mBuddiesInOrder_.append({it.key(), it.value()});
        // Sorted by CMN as a string, so "10" comes before "9".
        std::sort(mBuddiesInOrder_.begin(), mBuddiesInOrder_.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
        mBuddiesInOrderStale_ = false;
    }
    return mBuddiesInOrder_;
}

void PLBuddyManager::storeBuddy(const QString &cmn, const PLBuddyPtr &buddy)
{
    // Replaces any buddy already stored under this CMN.
    mBuddyDict_.insert(cmn, buddy);
    mBuddiesInOrderStale_ = true;
}

QMap<QString, PLBuddyPtr> PLBuddyManager::mBuddyDict() const
{
    QMap<QString, PLBuddyPtr> dict;
    for (const auto &[cmn, buddy] : buddiesInOrder())
        dict.insert(dict.cend(), cmn, buddy);
    return dict;
}

void PLBuddyManager::setMBuddyDict(const QMap<QString, PLBuddyPtr> &dict)
{
    // Replaces the whole dictionary and leaves the groups untouched.
    mBuddyDict_.clear();
    for (auto it = dict.cbegin(); it != dict.cend(); ++it)
        mBuddyDict_.insert(it.key(), it.value());
    mBuddiesInOrderStale_ = true;
}

PLBuddyPtr PLBuddyManager::firstBuddy(const std::function<bool(const PLBuddy &)> &matches) const
{
    // A linear scan in CMN order. When two buddies share the value being matched, the one with the
    // lower CMN string wins: "12" before "5".
    for (const auto &entry : buddiesInOrder()) {
        if (matches(*entry.second))
            return entry.second;
    }
    return nullptr;
}

PLBuddyPtr PLBuddyManager::buddyForCMN(const QString &cmn) const
{
    PL_GUARD_OBJECT(!cmn.isNull(), nullptr);
    // A direct lookup; an unknown CMN gives a null pointer.
    return mBuddyDict_.value(cmn);
}

PLBuddyPtr PLBuddyManager::buddyForID(const QString &velaID) const
{
    PL_GUARD_OBJECT(!velaID.isNull(), nullptr);
    // Costs a scan of every buddy, as do the Q7 and orchard lookups below.
    return firstBuddy([&](const PLBuddy &buddy) { return buddy.velaID() == velaID; });
}

PLBuddyPtr PLBuddyManager::buddyForQ7CMN(const QString &q7CMN) const
{
    PL_GUARD_OBJECT(!q7CMN.isNull(), nullptr);
    return firstBuddy([&](const PLBuddy &buddy) { return buddy.q7CMN() == q7CMN; });
}

PLBuddyPtr PLBuddyManager::buddyForOrchardCMN(const QString &orchardCMN) const
{
    PL_GUARD_OBJECT(!orchardCMN.isNull(), nullptr);
    return firstBuddy([&](const PLBuddy &buddy) { return buddy.orchardCMN() == orchardCMN; });
}

QString PLBuddyManager::cmnForBuddyID(const QString &velaID) const
{
    // Checking here keeps a null ID away from the guard in buddyForID.
    if (velaID.isNull())
        return QString();
    const PLBuddyPtr buddy = buddyForID(velaID);
    return buddy ? buddy->buddyCMN() : QString();
}

QString PLBuddyManager::buddyIDForCMN(const QString &cmn) const
{
    if (cmn.isNull())
        return QString();
    const PLBuddyPtr buddy = buddyForCMN(cmn);
    return buddy ? buddy->velaID() : QString();
}

bool PLBuddyManager::isOnTheBuddyList(const QString &velaID) const
{
    PL_GUARD_OBJECT(!velaID.isNull(), false);
    const PLBuddyPtr buddy = buddyForID(velaID);
    // True only for a known buddy whose FL bit is set.
    return buddy && buddy->buddyFlagFLBit();
}

PLGroupPtr PLBuddyManager::groupForID(const QString &groupID) const
{
    // Filled from mGroupDict_ on the first lookup after forgetGroupIndex. Every change this
    // manager makes to the group dictionary calls forgetGroupIndex.
    if (mGroupIndexStale) {
        mGroupIndex.reserve(mGroupDict_.size());
        for (auto it = mGroupDict_.cbegin(); it != mGroupDict_.cend(); ++it)
            mGroupIndex.insert(it.key(), it.value());
        mGroupIndexStale = false;
    }
    return mGroupIndex.value(groupID);
}

PLGroupPtr PLBuddyManager::groupForName(const QString &groupName) const
{
    PL_GUARD_OBJECT(!groupName.isNull(), nullptr);
    // Returns the first match in mGroupDict_'s order; group names need not be unique.
    for (const PLGroupPtr &group : mGroupDict_) {
        if (group->groupName() == groupName)
            return group;
    }
    return nullptr;
}

bool PLBuddyManager::containsGroup(const PLGroupPtr &group) const
{
    return group && mGroupDict_.contains(group->groupID());
}

PLGroupPtr PLBuddyManager::groupAtIndex(qsizetype index) const
{
    PL_GUARD_FLAG(index >= 0 && index < mGroupDict_.size(), nullptr);
    // Walks from the first group, so the cost grows with the index.
    return std::next(mGroupDict_.cbegin(), index).value();
}

QList<PLGroupPtr> PLBuddyManager::groupsContainsBuddy(const QString &velaID) const
{
    QList<PLGroupPtr> groups;
    if (velaID.isNull())
        return groups;
    const PLBuddyPtr buddy = buddyForID(velaID);
    if (!buddy)
        return groups;
    for (const PLGroupPtr &group : mGroupDict_) {
        // Each group is tested with the record found through the vela ID; a null or unknown ID
        // gives an empty list.
        if (group->containsBuddy(buddy))
            groups << group;
    }
    return groups;
}

QMap<QString, QString> PLBuddyManager::groupNameIDPair() const
{
    QMap<QString, QString> pairs;
    // Keyed by name: of two groups with the same name, only the one visited last keeps its ID.
    for (const PLGroupPtr &group : mGroupDict_)
        pairs.insert(group->groupName(), group->groupID());
    return pairs;
}

QStringList PLBuddyManager::orcmnArrayForAllBuddies() const
{
    QStringList numbers;
    for (const auto &[cmn, buddy] : buddiesInOrder()) {
        // Goes in CMN order; buddies without an orchard number are skipped, and repeated numbers
        // are kept.
        if (!buddy->orchardCMN().isEmpty())
            numbers << buddy->orchardCMN();
    }
    return numbers;
}

QList<PLBuddyPtr> PLBuddyManager::sortedBuddies(bool (PLBuddy::*bit)() const) const
{
    QList<PLBuddyPtr> buddies;
    for (const auto &[cmn, buddy] : buddiesInOrder()) {
        // bit is one of PLBuddy's flag getters, called on each buddy in turn.
        if (((*buddy).*bit)())
            buddies << buddy;
    }
    // The sort is stable, so names that differ only in case keep their CMN order: "bob" under CMN
    // "20" and "Bob" under "10" come out "Bob" first.
    std::stable_sort(buddies.begin(), buddies.end(), [](const PLBuddyPtr &a, const PLBuddyPtr &b) {
        return a->name().compare(b->name(), Qt::CaseInsensitive) < 0;
    });
    return buddies;
}

QList<PLBuddyPtr> PLBuddyManager::blockedBuddies() const
{
    return sortedBuddies(&PLBuddy::buddyFlagBLBit);
}

QList<PLBuddyPtr> PLBuddyManager::allowedBuddies() const
{
    return sortedBuddies(&PLBuddy::buddyFlagALBit);
}

PLBuddyPtr PLBuddyManager::createBuddyForCMN(const QString &cmn)
{
    PL_GUARD_OBJECT(!cmn.isNull(), nullptr);
    // One lookup: a sign-in creates every buddy of its list here.
    PLBuddyPtr &slot = mBuddyDict_[cmn];
    // operator[] leaves a null pointer for a new CMN, and the record is then made in
    // PLBuddyArena's memory. An existing record is returned as it is.
    if (!slot) {
        slot = std::allocate_shared<PLBuddy>(PLBuddyAllocator<PLBuddy>(), cmn);
        mBuddiesInOrderStale_ = true;
    }
    return slot;
}

void PLBuddyManager::reserveBuddies(qsizetype count)
{
    // The count comes from the network: beyond this the list grows as it arrives.
    constexpr qsizetype kMostReserved = 1 << 16;
    // A claimed count of 100000 reserves 65536 slots; a negative count reserves nothing.
    count = std::min(count, kMostReserved);
    // Only growing: reserve() rehashes even when the room is there.
    if (count > mBuddyDict_.capacity())
        mBuddyDict_.reserve(count);
}

PLGroupPtr PLBuddyManager::createGroupForID(const QString &groupID)
{
    PL_GUARD_OBJECT(!groupID.isNull(), nullptr);
    PLGroupPtr &slot = mGroupDict_[groupID];
    if (!slot) {
        // A new group starts with an empty name.
        slot = std::make_shared<PLGroup>(groupID, QString());
        forgetGroupIndex();
    }
    // Named by the server now (a group line, a new group), whoever made it.
    if (groupID == QLatin1String(kDefaultGroupID))
        mDefaultGroupMadeHere.reset();
    // Whether it is new or already existed, a default group that passes through here is no longer
    // treated as made locally, so dropEmptiedDefaultGroup leaves it alone.
    return slot;
}

PLGroupPtr PLBuddyManager::groupToFileIn(const QString &groupID)
{
    // Only the default group ID is created on demand; any other unknown ID gives nullptr, and the
    // caller's guard stops there.
    if (PLGroupPtr group = groupForID(groupID))
        return group;
    if (groupID != QLatin1String(kDefaultGroupID))
        return nullptr;
    PLGroupPtr group = createGroupForID(groupID);
    group->setGroupName(KCLocalizedString(QStringLiteral("EtcGroupName")));
    // Held weakly: it marks this group as one that dropEmptiedDefaultGroup may remove, without
    // keeping the group alive.
    mDefaultGroupMadeHere = group;
    return group;
}

bool PLBuddyManager::dropEmptiedDefaultGroup()
{
    const PLGroupPtr group = mDefaultGroupMadeHere.lock();
    // Acts only on the default group this manager made, and only while that same object is still
    // filed under the default ID.
    if (!group || groupForID(QLatin1String(kDefaultGroupID)) != group)
        return false;
    const PLBuddyDict &listed = group->mUserListDict();
    // As the list shows it: a buddy whose FL bit went is not shown, and the
    // server no longer files it there.
    if (std::any_of(listed.cbegin(), listed.cend(), [](const PLBuddyPtr &buddy) { return buddy->buddyFlagFLBit(); }))
        return false;
    // Removing the group also invalidates the group index; the notice that follows carries no
    // group.
    removeGroupWithID(group->groupID());
    mDefaultGroupMadeHere.reset();
    postGroupUpdatedNotification(nullptr);
    return true;
}

bool PLBuddyManager::addGroup(const PLGroupPtr &group)
{
    // A group whose ID is already present is refused rather than replaced, even when it is a
    // different object.
    if (!group || containsGroup(group))
        return false;
    forgetGroupIndex();
    mGroupDict_.insert(group->groupID(), group);
    return true;
}

void PLBuddyManager::removeGroupWithID(const QString &groupID)
{
    forgetGroupIndex();
    mGroupDict_.remove(groupID);
}

bool PLBuddyManager::addBuddy(const QString &cmn, const QString &groupID)
{
    // The buddy must already exist in the dictionary; no record is created here.
    const PLBuddyPtr buddy = cmn.isNull() ? nullptr : mBuddyDict_.value(cmn);
    PL_GUARD_OBJECT(buddy, false);
    const PLGroupPtr group = groupToFileIn(groupID);
    PL_GUARD_OBJECT(group, false);
    // Returns what the group's addBuddy reports.
    return group->addBuddy(buddy);
}

void PLBuddyManager::removeBuddy(const QString &cmn, const QString &groupID)
{
    PL_GUARD_OBJECT(!cmn.isNull() && !groupID.isNull());
    const PLGroupPtr group = groupForID(groupID);
    PL_GUARD_OBJECT(group);
    group->removeBuddy(cmn);
    // Removing the last FL buddy from a default group made here drops that group.
    dropEmptiedDefaultGroup();
}

void PLBuddyManager::copyBuddy(const QString &cmn, const QString &fromGroupID, const QString &toGroupID)
{
    PL_GUARD_OBJECT(!cmn.isNull() && !fromGroupID.isNull() && !toGroupID.isNull());
    const PLGroupPtr from = groupForID(fromGroupID);
    PL_GUARD_OBJECT(from);
    // The buddy is taken from the source group, not from the manager's dictionary.
    const PLBuddyPtr buddy = from->buddyForCMN(cmn);
    PL_GUARD_OBJECT(buddy);
    const PLGroupPtr to = groupToFileIn(toGroupID);
    PL_GUARD_OBJECT(to);
    // There is no drop check here, because the source group still holds the buddy.
    to->addBuddy(buddy);
}

void PLBuddyManager::moveBuddy(const QString &cmn, const QString &fromGroupID, const QString &toGroupID)
{
    PL_GUARD_OBJECT(!cmn.isNull() && !fromGroupID.isNull() && !toGroupID.isNull());
    const PLGroupPtr from = groupForID(fromGroupID);
    PL_GUARD_OBJECT(from);
    const PLBuddyPtr buddy = from->buddyForCMN(cmn);
    PL_GUARD_OBJECT(buddy);
    const PLGroupPtr to = groupToFileIn(toGroupID);
    PL_GUARD_OBJECT(to);
    // The buddy goes into the target before it leaves the source, and the default-group check runs
    // only after both steps.
    to->addBuddy(buddy);
    from->removeBuddy(cmn);
    dropEmptiedDefaultGroup();
}

bool PLBuddyManager::removeBuddyWithCMN(const QString &cmn)
{
    if (cmn.isNull())
        return false;
    bool moved = false;
    // A snapshot: observers of the group notice may change the groups.
    const PLGroupDict groups = mGroupDict_;
    for (const PLGroupPtr &group : groups) {
        // Each group that held the CMN posts its own notice. A single buddy notice follows, after
        // the default group may have been dropped, and only when the CMN is still in the
        // dictionary.
        if (group->moveToNotFLBuddy(cmn)) {
            moved = true;
            postGroupUpdatedNotification(group);
        }
    }
    if (moved) {
        dropEmptiedDefaultGroup();
        if (const PLBuddyPtr buddy = mBuddyDict_.value(cmn))
            postBuddyUpdatedNotification(buddy->velaID());
    }
    return moved;
}

void PLBuddyManager::setGroupCacheNo(qint32 number)
{
    // The same number posts no notice.
    if (number == mGroupCacheNo_)
        return;
    mGroupCacheNo_ = number;
    postGroupUpdatedNotification(nullptr);
}

void PLBuddyManager::reset()
{
    mGroupCacheNo_ = 0;
    mBuddyDict_.clear();
    mBuddiesInOrder_.clear();
    // Not stale, because the cleared list already matches the empty dictionary.
    mBuddiesInOrderStale_ = false;
    mGroupDict_.clear();
    forgetGroupIndex();
    mDefaultGroupMadeHere.reset();
}

void PLBuddyManager::postWithVelaID(const char *name, const QString &velaID)
{
    PL_GUARD_OBJECT(!velaID.isNull());
    // The manager is the sender, and the vela ID goes under kKeyVelaID.
    NotificationCenter::defaultCenter().post(QLatin1String(name), this,
                                             {{QLatin1String(nn::kKeyVelaID), velaID}});
}

void PLBuddyManager::postBuddyLoggedInNotification(const QString &velaID)
{
    postWithVelaID(nn::kBuddyManagerBuddyLoggedIn, velaID);
}

void PLBuddyManager::postBuddyLogoutNotification(const QString &velaID)
{
    postWithVelaID(nn::kBuddyManagerBuddyLogout, velaID);
}

void PLBuddyManager::postBuddyUpdatedNotification(const QString &velaID)
{
    postWithVelaID(nn::kBuddyManagerBuddyUpdated, velaID);
}

void PLBuddyManager::postAddBuddyResultReceivedNotification(const QString &userID)
{
    PL_GUARD_OBJECT(!userID.isNull());
    NotificationCenter::defaultCenter().post(QLatin1String(nn::kBuddyManagerAddBuddyResultReceived), this,
                                             {{QLatin1String(nn::kKeyUserID), userID}});
}

void PLBuddyManager::postGroupUpdatedNotification(const PLGroupPtr &group)
{
    QVariantMap userInfo;
    // A null group posts an empty userInfo.
    if (group)
        userInfo.insert(QLatin1String(nn::kKeyGroup), QVariant::fromValue(group));
    NotificationCenter::defaultCenter().post(QLatin1String(nn::kBuddyManagerGroupUpdated), this, userInfo);
}

void PLBuddyManager::postRequestAddBuddyReceivedNotification(const QVariantMap &request)
{
    PL_GUARD_OBJECT(!request.isEmpty());
    const QString fromID = request.value(QLatin1String(nn::kKeyFromID)).toString();
    // The asker is looked up by vela ID first, otherwise by CMN, and a record is created in the
    // dictionary, filed in no group, when none exists.
    PLBuddyPtr asker = fromID.isNull() ? nullptr : buddyForID(fromID);
    if (!asker) {
        const QString fromCMN = request.value(QLatin1String(nn::kKeyFromCMN)).toString();
        asker = createBuddyForCMN(fromCMN);
    }
    // The request's ID is written onto the record either way, even a null one when the request
    // carried none.
    if (asker)
        asker->setVelaID(fromID);
    // The request map is passed on unchanged as the userInfo.
    NotificationCenter::defaultCenter().post(QLatin1String(nn::kBuddyManagerRequestedAddBuddy), this, request);
}

void PLBuddyManager::dump() const
{
    plLog(QStringLiteral("===== BuddyManager Dump ====="));
    for (const PLGroupPtr &group : mGroupDict_) {
        plLog(QStringLiteral("%1 (%2)").arg(group->groupName(), group->groupID()));
        // Each group's line is followed by its buddies' names, indented.
        for (const PLBuddyPtr &buddy : group->mUserListDict())
            plLog(QStringLiteral("    %1").arg(buddy->name()));
    }
    plLog(QStringLiteral("============================="));
}

} // namespace parley
