/*
 * Turns a person's name, nickname and velaID into the display string of the user's chosen type,
 * and maps buddy status codes to image names, pixmaps and localized words. The type is kept in
 * user defaults. Most helpers read it, take the person from a PLBuddy, a dictionary, the buddy
 * manager or the own-info manager, and pass everything to displayString. The shown* variants first
 * isolate each part with PLPeerText. All status helpers share one table indexed by code, whose
 * bounds check turns any other code into empty results. Setting the type stores it and posts a
 * notification.
 */
#include "BuddyString.h"

#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "ImageRegistry.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "UserDefaults.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLPeerText.h"

namespace parley {

namespace {

// The registry image name and the localization key of one status code.
struct StatusLook {
    const char *image;
    const char *word;
};

// Indexed by the status code.
constexpr StatusLook kStatusLooks[] = {
    {"16x16_offline", "Offline"}, {"16x16_normal", "Online"}, {"16x16_busy", "Busy"},
    {"16x16_other", "Away"},      {"16x16_busy", "OnThePhone"}, {"16x16_other", "OnThemeeting"},
};

// With six entries, codes 0 to 5 are found (3 gives "Away"), while -1 or 6 give null.
const StatusLook *lookFor(int status)
{
    if (status < 0 || status >= int(std::size(kStatusLooks)))
        return nullptr;
    return &kStatusLooks[status];
}

// For example, "Name" and "id01" give "Name (id01)".
QString pair(const QString &first, const QString &second)
{
    return first + QStringLiteral(" (") + second + QLatin1Char(')');
}

} // namespace

QString BuddyString::buddyStringType()
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const QVariant stored = defaults.objectForKey(QLatin1String(kBuddyStringTypeKey));
    // isValid tells "nothing stored" apart from a stored empty string. An empty string is returned
    // as it is and then reads as the nickname rule.
    if (stored.isValid())
        return stored.toString();
    const QString type = QLatin1String(kShowAsNickName);
    // The default is stored on first read, so later reads find it.
    defaults.setString(type, QLatin1String(kBuddyStringTypeKey));
    return type;
}

void BuddyString::setBuddyStringType(const QString &type)
{
    // Only a null string is refused: an empty string is stored and announced.
    if (type.isNull())
        return;
    UserDefaults::standardUserDefaults().setString(type, QLatin1String(kBuddyStringTypeKey));
    // The notification is posted after storing, so listeners read the new type.
    NotificationCenter::defaultCenter().post(QLatin1String(notifications::kBuddyStringTypeChanged));
}

QString BuddyString::displayString(const QString &type, const QString &name, const QString &nickName,
                                   const QString &velaID)
{
    if (type == QLatin1String(kShowAsName))
        return name;
    if (type == QLatin1String(kShowAsNameID))
        return pair(name, velaID);
    // For example, with nickname "Nick" this gives "Name (Nick)"; with an empty nickname it gives
    // "Name" alone.
    if (type == QLatin1String(kShowAsNameNickName))
        return nickName.isEmpty() ? name : pair(name, nickName);
    // "ShowAsNickName" and every unknown type land here.
    return nickName.isEmpty() ? name : nickName;
}

QString BuddyString::displayString(const QString &type, const PLBuddy &buddy)
{
    return displayString(type, buddy.name(), buddy.nickName(), buddy.velaID());
}

QString BuddyString::stringForUserInfo(const QVariantMap &userInfo)
{
    // Missing keys read as empty strings, so a map without "nickName" shows its name.
    return displayString(buddyStringType(), userInfo.value(QStringLiteral("name")).toString(),
                         userInfo.value(QStringLiteral("nickName")).toString(),
                         userInfo.value(QStringLiteral("velaID")).toString());
}

QString BuddyString::buddyStringWithBuddy(const PLBuddyPtr &buddy)
{
    if (!buddy)
        return {};
    return displayString(buddyStringType(), *buddy);
}

QString BuddyString::buddyStringWithBuddy(const PLBuddy &buddy) { return displayString(buddyStringType(), buddy); }

QString BuddyString::shownStringWithBuddy(const PLBuddy &buddy)
{
    // Each of the peer's texts in an isolate of its own, so that marks in
    // the name cannot reorder the nickname or the brackets after it.
    return displayString(buddyStringType(), PLPeerText::shownName(buddy.name()),
                         PLPeerText::shownName(buddy.nickName()), PLPeerText::shownName(buddy.velaID()));
}

QString BuddyString::shownStringWithBuddyDict(const QVariantMap &dict)
{
    const QString velaID = dict.value(QStringLiteral("velaID")).toString();
    // A record without an ID (a member of a room that was forgotten, say)
    // names nobody of the list: the list is not asked.
    const PLBuddyPtr buddy = velaID.isEmpty() ? nullptr : PLBuddyManager::sharedManager().buddyForID(velaID);
    // An unknown or empty ID is also isolated, as the buddy parts are.
    return buddy ? shownStringWithBuddy(*buddy) : PLPeerText::shownName(velaID);
}

QString BuddyString::buddyStringForMyInfo()
{
    const PLMyInfoManager &me = PLMyInfoManager::sharedManager();
    return displayString(buddyStringType(), me.name(), me.nickName(), me.velaID());
}

QString BuddyString::buddyStringForBuddyID(const QString &velaID)
{
    // An empty ID skips the manager and comes back empty.
    const PLBuddyPtr buddy = velaID.isEmpty() ? nullptr : PLBuddyManager::sharedManager().buddyForID(velaID);
    // Unlike the shown* variants, the fallback ID is returned raw, not isolated.
    return buddy ? buddyStringWithBuddy(buddy) : velaID;
}

QString BuddyString::buddyStringWithBuddyDict(const QVariantMap &dict)
{
    return buddyStringForBuddyID(dict.value(QStringLiteral("velaID")).toString());
}

QString BuddyString::buddyStringWithBuddyDictArray(const QVariantList &dicts)
{
    QStringList names;
    names.reserve(dicts.size());
    // Each name on one line and isolated: one's direction marks reorder none of the others.
    for (const QVariant &dict : dicts)
        names << shownStringWithBuddyDict(dict.toMap());
    return names.join(QStringLiteral(", "));
}

QString BuddyString::buddyStringWithBuddyIDs(const QStringList &velaIDs)
{
    QVariantList known;
    // Unknown IDs are dropped here, so none of them reaches the list as a bare ID. Each known ID
    // is looked up again when its name is built.
    for (const QString &velaID : velaIDs) {
        if (PLBuddyManager::sharedManager().buddyForID(velaID))
            known << QVariantMap{{QStringLiteral("velaID"), velaID}};
    }
    return buddyStringWithBuddyDictArray(known);
}

QString BuddyString::buddyStatusImageName(int status)
{
    const StatusLook *look = lookFor(status);
    return look ? QLatin1String(look->image) : QString();
}

QPixmap BuddyString::buddyStatusImageWithStatus(int status)
{
    const QString name = buddyStatusImageName(status);
    // An empty name gives a null pixmap without asking the registry.
    return name.isEmpty() ? QPixmap() : ImageRegistry::pixmap(name);
}

QPixmap BuddyString::buddyStatusImageWithBuddy(const PLBuddyPtr &buddy)
{
    return buddy ? buddyStatusImageWithStatus(buddy->status()) : QPixmap();
}

QString BuddyString::buddyStatusStringWithStatus(int status)
{
    const StatusLook *look = lookFor(status);
    // The table's word is used as the localization key.
    return look ? KCLocalizedString(QLatin1String(look->word)) : QString();
}

} // namespace parley
