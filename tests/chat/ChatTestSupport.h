/*
 * Sets up shared global state for one test and records everything the conversation does outward as
 * text to compare. ChatWorld's constructor resets the buddy manager, registers its own ChatUser
 * with PrefsManager, and fills the user defaults and the signed-in user's record. Its destructor
 * undoes part of that. Conversation builds a FakeRoom and a RecordingView and hands both to a
 * ChatConversation. A test then drives the conversation and reads FakeRoom's calls, saved and
 * records, and RecordingView's lines and other fields.
 */
#pragma once

// The chat window's world for its tests: buddies put straight into the buddy
// manager, the signed-in user's record and settings, a room of the test's
// own (FakeRoom) that records what the conversation sends, and a window
// (RecordingView) that records what it shows, each as one line of text.

#include "Chat/ChatConversation.h"
#include "Chat/ChatConversationView.h"
#include "Chat/ChatRoomServices.h"

#include "BuddyList/BuddyString.h"
#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "UserDefaults.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLCurrentUserProvider.h"
#include "Utils/PrefsManager.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>
#include <QStringList>

namespace chat::test {

using namespace parley;

inline QString id(const char *cmn) { return QLatin1String(cmn) + QStringLiteral("@parley.test"); }

// currentUserID returns the public id field, so signInAs changes the current user without
// registering a new provider.
class ChatUser : public PLCurrentUserProvider
{
public:
    QString currentUserID() const override { return id; }
    QString id = QStringLiteral("me@parley.test"); // null: nobody signed in
};

// Buddies "<cmn>@parley.test" named "Name <cmn>" (nicknames off: the display
// type shows names), the user "me@parley.test" online, settings as given.
class ChatWorld
{
public:
    ChatWorld()
    {
        // Resetting first keeps buddies from an earlier test out of this one.
        PLBuddyManager::sharedManager().reset();
        // PrefsManager keeps a pointer to mUser, which dies with this object; the destructor
        // therefore sets the provider back to null.
        PrefsManager::setCurrentUserProvider(&mUser);
        UserDefaults &defaults = UserDefaults::standardUserDefaults();
        defaults.setObject(QStringList{QStringLiteral("en")}, QLatin1String(kAppleLanguagesKey));
        defaults.setObject(QLatin1String(BuddyString::kShowAsName), QLatin1String(BuddyString::kBuddyStringTypeKey));
        // Replaces the user's whole dictionary, so each test starts with only PrivacyEncrypt set.
        // setPreference adds keys to it afterwards.
        defaults.setUserDictionary(mUser.currentUserID(), {{QStringLiteral("PrivacyEncrypt"), true}});
        PLMyInfoManager &me = PLMyInfoManager::sharedManager();
        me.setStatus(1);
        me.setLoginID(mUser.currentUserID());
        me.setVelaID(mUser.currentUserID());
        me.setName(QStringLiteral("Me Myself"));
        me.setNickName(QStringLiteral("Me Myself"));
    }
    // Restores only part of the state: the buddy manager, the provider, status 0, and the language
    // list set to "ko".
    ~ChatWorld()
    {
        PLBuddyManager::sharedManager().reset();
        PrefsManager::setCurrentUserProvider(nullptr);
        PLMyInfoManager::sharedManager().setStatus(0);
        UserDefaults::standardUserDefaults().setObject(QStringList{QStringLiteral("ko")},
                                                       QLatin1String(kAppleLanguagesKey));
    }
    // A copy's destructor would reset the shared managers and clear the provider while the
    // original still relies on them.
    ChatWorld(const ChatWorld &) = delete;
    ChatWorld &operator=(const ChatWorld &) = delete;

    // Creates the buddy in the shared manager and returns the pointer. A test can then change the
    // name or status later, and the conversation reads the change from the manager. Status and
    // flags are stored exactly as passed.
    PLBuddyPtr buddy(const char *cmn, int status = 1, const char *flags = "1100")
    {
        PLBuddyPtr b = PLBuddyManager::sharedManager().createBuddyForCMN(QLatin1String(cmn));
        b->setVelaID(id(cmn));
        b->setName(QStringLiteral("Name ") + QLatin1String(cmn));
        b->setNickName(QStringLiteral("Nick ") + QLatin1String(cmn));
        b->setStatus(status);
        b->setBuddyFlags(QLatin1String(flags));
        return b;
    }
    // The account signed in from now on: `userID`, or nobody when null.
    void signInAs(const QString &userID) { mUser.id = userID; }
    // Reads, changes and writes back the dictionary of whoever is current now. After signInAs
    // another ID, the preference lands in that user's dictionary instead.
    void setPreference(const char *key, const QVariant &value)
    {
        UserDefaults &defaults = UserDefaults::standardUserDefaults();
        QVariantMap prefs = defaults.userDictionary(mUser.currentUserID());
        prefs.insert(QLatin1String(key), value);
        defaults.setUserDictionary(mUser.currentUserID(), prefs);
    }

private:
    ChatUser mUser;
};

// The account's own log-saving choice is forgotten: the user's setting holds.
inline void forgetSaveOption()
{
    PLMyInfoManager &me = PLMyInfoManager::sharedManager();
    // The key is removed from a copy, so the change only takes effect through setMProfileDict
    // below.
    PLProfileDict profile = me.mProfileDict();
    profile.remove(QStringLiteral("chat_save_opt"));
    me.setMProfileDict(profile);
}

// A member record as the room keeps it.
inline QVariantMap member(const QString &velaID, const QString &name = {})
{
    return {{QStringLiteral("velaID"), velaID},
            {QStringLiteral("name"), name.isEmpty() ? velaID : name},
            {QStringLiteral("nickName"), QString()}};
}

// A session key is valid only while it is in `valid`. Members are looked up per key, and an
// unknown key gives an empty list.
class FakeRoom : public ChatRoomServices
{
public:
    bool isValidSessionKey(const QString &key) override { return valid.contains(key); }
    QVariantList userInfosInSession(const QString &key) override { return members.value(key); }
    // Each recorded call reads "verb key text", e.g. "send K Gulim\t255\t\thi there". Tests
    // compare these strings directly.
    void sendMessage(const QString &message, const QString &key) override { calls << "send " + key + " " + message; }
    void leaveMessage(const QString &message, const QString &key) override { calls << "leave " + key + " " + message; }
    void sendTypingInfo(bool typing, const QString &key) override
    {
        calls << QStringLiteral("typing %1 %2").arg(key).arg(typing ? 1 : 0);
    }
    void sendAnimicon(const QString &message, const QString &key) override { calls << "animicon " + key + " " + message; }
    void removeAllUser(const QString &key) override
    {
        calls << "removeAllUser " + key;
        // Dropping the members too makes later userInfosInSession calls for this key return
        // nothing.
        members.remove(key);
    }
    void inviteBuddies(const QStringList &ids, const QString &key) override
    {
        calls << "invite " + key + " " + ids.join(',');
    }
    bool reopenRoom(const QStringList &ids, const QString &key) override
    {
        calls << "reopen " + key + " " + ids.join(',');
        // reopenAnswer lets a test make reopening fail; the call is recorded either way.
        return reopenAnswer;
    }
    void uploadFiles(const QStringList &paths, const QString &userID, const QString &key) override
    {
        calls << "upload " + key + " " + userID + " " + paths.join(',');
    }
    QString fontName() override { return QStringLiteral("TestFace"); }
    QString fontColorString() override { return QStringLiteral("255"); }
    std::optional<QVariantMap> animiconInfo(const QString &message) override
    {
        // "<ANICO|C001|C_001.bmp|Wave|/ANICO>" decodes; anything else does not.
        const QStringList fields = message.mid(message.indexOf(QLatin1String("<ANICO"))).split(QLatin1Char('|'));
        // Tracing the good case: splitting "<ANICO|C001|C_001.bmp|Wave|/ANICO>" on '|' gives five
        // fields, so the category is "C", the ID is "001" and the name is "Wave".
        // "<ANICO|bad|/ANICO>" fails because it has only three fields and "bad" is three
        // characters long.
        if (fields.size() < 4 || fields.at(1).size() != 4)
            return std::nullopt;
        return QVariantMap{{QStringLiteral("animiconUrl"), QStringLiteral("http://play/") + fields.at(1)},
                           {QStringLiteral("animiconName"), fields.at(3)},
                           {QStringLiteral("categoryID"), fields.at(1).left(1)},
                           {QStringLiteral("animiconID"), fields.at(1).mid(1)}};
    }
    QString animiconUrl(const QString &category, const QString &item) override
    {
        return QStringLiteral("http://play/") + category + item;
    }
    void addNewMessageChat() override { calls << QStringLiteral("unread"); }
    void dockIconBounce() override { calls << QStringLiteral("bounce"); }
    void dockIconUpdate() override { calls << QStringLiteral("badge"); }
    void playChatSound() override { calls << QStringLiteral("sound chat"); }
    void playTransferSound() override { calls << QStringLiteral("sound transfer"); }
    void chatLineNotice(const QString &title, const QString &description, const QString &icon,
                        const QVariantList &context) override
    {
        QStringList c;
        for (const QVariant &v : context)
            c << v.toString();
        calls << "notice " + title + " | " + description + " | " + icon + " one per chat | " + c.join(',');
    }
    void withdrawChatLineNotice() override { calls << QStringLiteral("withdraw notice"); }
    // Bodies and records are only collected here, so tests can count filed logs and inspect their
    // text.
    void addSaveBuffer(const QString &body) override { saved << body; }
    void postSaveChatDocument(const QVariantMap &record) override { records << record; }
    // A fixed clock keeps date strings in status lines and notices the same on every run.
    QDateTime now() override { return clock; }

    // Calls whose text starts with the prefix.
    QStringList callsOf(const QString &prefix) const
    {
        QStringList out;
        for (const QString &c : calls)
            if (c.startsWith(prefix))
                out << c;
        return out;
    }

    QSet<QString> valid;
    QHash<QString, QVariantList> members;
    bool reopenAnswer = true;
    QStringList calls;
    QStringList saved;
    QList<QVariantMap> records;
    QDateTime clock{QDate(2009, 3, 2), QTime(13, 5, 9)};
};

class RecordingView : public ChatConversationView
{
public:
    void appendNameLine(const QString &text) override { lines << "name " + text; }
    void appendChatLine(const QString &text, const QString &color, const QString &style) override
    {
        lines << "chat " + text + " [" + color + "/" + style + "]";
    }
    void appendSystemLine(const QString &html) override { lines << "system " + html; }
    void appendWarningLine(const QString &html) override { lines << "warning " + html; }
    void appendAnimiconLine(const QString &message, const QStringList &pieces, const QString &, const QString &,
                            const QString &) override
    {
        // The pieces are wrapped in braces, e.g. "look ", the tag and " here" become "{look
        // }{<ANICO|...|/ANICO>}{ here}".
        lines << "animicon " + message + " {" + pieces.join('}' + QString('{')) + "}";
    }
    void appendFileMessage(const QString &html, int type) override
    {
        lines << QStringLiteral("file%1 ").arg(type) + html;
        // Stores the index of the line just appended, so removeOldestFileLine can find it later.
        fileLines << int(lines.size()) - 1;
    }
    void appendFileInfo(const QString &html, int type) override
    {
        lines << QStringLiteral("fileinfo%1 ").arg(type) + html;
        fileLines << int(lines.size()) - 1;
    }
    void removeOldestFileLine() override
    {
        if (!fileLines.isEmpty())
            lines[fileLines.takeFirst()] = QStringLiteral("(removed)");
    }
    void setStatusLine(const QString &text) override { status = text; }
    void setTitle(const QString &text) override { title = text; }
    void showBanner(const ChatBanner &b) override { banner = b; }
    void refreshMembers() override { ++refreshes; }
    void playAnimicon(const QString &url) override { plays << url; }
    void scheduleFilePanel() override { ++filePanels; }
    bool isKeyWindow() override { return isKey; }

    QStringList lines;
    // Where the file lines not yet removed are in `lines`, oldest first.
    QList<int> fileLines;
    QString status;
    QString title;
    ChatBanner banner;
    int refreshes = 0;
    QStringList plays;
    int filePanels = 0;
    // Defaults to a key window; tests set false to make a line count as unseen.
    bool isKey = true;
};

// A conversation in room "K" with the given members, the selected buddy the first.
struct Conversation
{
    // The key is always marked valid, but a members entry is added only when IDs are given. A
    // default Conversation therefore has a live room with no members and no selected buddy.
    explicit Conversation(const QStringList &memberIDs = {}, const QString &key = QStringLiteral("K"))
    {
        room.valid.insert(key);
        QVariantList records;
        for (const QString &m : memberIDs)
            records << member(m);
        if (!records.isEmpty())
            room.members.insert(key, records);
        chat.setSessionKey(key);
        if (!memberIDs.isEmpty())
            chat.setSelectedBuddyID(memberIDs.first());
    }
    FakeRoom room;
    RecordingView view;
    // Declared after room and view, so both are constructed before the conversation takes them and
    // destroyed after it.
    ChatConversation chat{room, view};
};

} // namespace chat::test
