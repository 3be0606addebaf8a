/*
 * Test doubles for the shell's service interfaces, letting plugin tests see what the code under
 * test asked the shell to do. Most methods do nothing and return null, false or empty values. The
 * rest append a text line describing the call and its arguments to Recorder::calls, or read and
 * write flags and lists kept on Recorder. The Recorder constructor builds one double per service
 * and installs each into its windows object, so code that reaches the shell through those windows
 * gets these doubles.
 */
#include "ControllerDoubles.h"
#include "Shell/Windows/ShellWindows.h"

#include <QRegularExpression>

namespace parley::plugins::test {

namespace {

// Renders flags as fixed YES/NO tokens so recorded lines compare as plain strings.
QString boolText(bool flag) { return flag ? QStringLiteral("YES") : QStringLiteral("NO"); }

} // namespace

// Holds one double per service; each keeps a reference back to the Recorder, so all of them write
// to the same calls list and read the same state.
struct Recorder::Parts {
    struct Chats final : shell::ChatManager {
        explicit Chats(Recorder &r) : r(r) {}
        shell::ChatDocument *chatDocumentForBuddyIDs(const QStringList &) override { return nullptr; }
        QString getChatText(const QString &) override { return {}; }
        void closeChatRoom(const QString &) override {}
        void saveChatMessages() override {}
        QList<shell::ChatDocument *> visibleChatDocumentList() override { return {}; }
        QList<shell::ChatDocument *> chatDocumentList() override { return {}; }
        void closeAllChatDocuments() override {}
        void closeAllChatDocumentsWithoutAsking() override {}
        void activeNewMessageChatRoom() override {}
        shell::ChatDocument *openChatRoom(const QStringList &ids) override
        {
            // Ids are comma-joined, so {"a","b"} records "chat open a,b"; no document is ever
            // returned.
            r.calls << QStringLiteral("chat open %1").arg(ids.join(QLatin1Char(',')));
            return nullptr;
        }
        void reset() override {}
        Recorder &r;
    };
    struct Memos final : shell::MessageWindowManager {
        explicit Memos(Recorder &r) : r(r) {}
        void createReceiveMessageWindowWithInfo(const QVariantMap &info) override
        {
            // Only the "cookie" entry of info is recorded; without it the line ends with an empty
            // value.
            r.calls << QStringLiteral("memo window %1").arg(info.value(QStringLiteral("cookie")).toString());
        }
        void setCookie(const QString &, const QString &) override {}
        Recorder &r;
    };
    struct Bridge final : shell::BridgePage {
        explicit Bridge(Recorder &r) : r(r) {}
        void bridgePageCall(const QString &code, const QString &, const QString &, int) override
        {
            r.calls << QStringLiteral("bridge call %1").arg(code);
        }
        void removeBridgeFile() override {}
        void showCertFAQ() override {}
        void showVelaJoin(bool) override {}
        void showVelaFindID(bool) override {}
        void showBridgePageForSVC(const QString &type, const QString &code, int flag, const QString &url) override
        {
            // The chained arg calls fill %1 and %2, then %3, then %4, so type "T", code "C", flag
            // 3 and url "U" record "bridge svc T C 3 U".
            r.calls << QStringLiteral("bridge svc %1 %2 %3 %4").arg(type, code).arg(flag).arg(url);
        }
        void showVelaMsgBoxHelp() override { r.calls << QStringLiteral("bridge msgbox help"); }
        void showVelaChat(const QString &id) override
        {
            // Only a null id becomes "(all)"; an empty non-null id is recorded as an empty value.
            r.calls << QStringLiteral("bridge chat box %1").arg(id.isNull() ? QStringLiteral("(all)") : id);
        }
        void showVelaMemo() override { r.calls << QStringLiteral("bridge memo box"); }
        Recorder &r;
    };
    struct Toaster final : shell::ToasterManager {
        explicit Toaster(Recorder &r) : r(r) {}
        void showToasterWindow(const QString &type, const QString &who, const QString &text, QWidget *window,
                               const QString &url, const QVariantMap &) override
        {
            // The window pointer is reduced to "window" or "none", and the trailing map is not
            // recorded.
            r.calls << QStringLiteral("toaster %1 %2 %3 %4 %5").arg(type, who, text, window ? QStringLiteral("window") : QStringLiteral("none"), url);
        }
        void showToasterWindow(const QString &, const QVariantMap &) override {}
        bool isToastWindow(const QWidget *) override { return false; }
        void reset() override {}
        Recorder &r;
    };
    struct Notices final : shell::DesktopNotices {
        explicit Notices(Recorder &r) : r(r) {}
        void notify(const shell::DesktopNotice &n) override
        {
            QStringList context;
            for (const QVariant &v : n.clickContext)
                context << v.toString();
            // Fields are separated by '|' and click context values by commas: name n, title t,
            // description d, icon i, priority 2, sticky true and context [1,"x"] give "notice
            // n|t|d|i|2|YES|1,x".
            r.calls << QStringLiteral("notice %1|%2|%3|%4|%5|%6|%7")
                           .arg(n.notificationName, n.title, n.description, n.iconName)
                           .arg(n.priority)
                           .arg(boolText(n.sticky), context.join(QLatin1Char(',')));
        }
        Recorder &r;
    };
    struct Sessions final : shell::SessionManagerWindow {
        explicit Sessions(Recorder &r) : r(r) {}
        // Reports the Recorder flag that showWindow sets; nothing here clears it.
        bool isAvailable() override { return r.sessionWindow; }
        void showWindow() override
        {
            r.sessionWindow = true;
            r.calls << QStringLiteral("sessions show");
        }
        void loadSetting() override { r.calls << QStringLiteral("sessions loadSetting"); }
        void removeAllList() override { r.calls << QStringLiteral("sessions removeAllList"); }
        void addList(const QString &key, const QString &media, const QString &equip, const QString &lang,
                     const QString &name, const QString &typeName) override
        {
            r.calls << QStringLiteral("sessions add %1|%2|%3|%4|%5|%6").arg(key, media, equip, lang, name, typeName);
        }
        void reloadSessionList() override { r.calls << QStringLiteral("sessions reload"); }
        Recorder &r;
    };
    struct PlugIns final : shell::PlugInManager {
        explicit PlugIns(Recorder &r) : r(r) {}
        // The path is ignored; the call only marks the list as loaded, after which plugInList
        // returns Recorder::plugIns.
        void loadPlugInFromLocal(const QString &) override { r.listLoaded = true; }
        void reset() override { r.calls << QStringLiteral("plugins reset"); }
        // As the real list: empty until it is read.
        QList<QVariantMap> plugInList() override { return r.listLoaded ? r.plugIns : QList<QVariantMap>(); }
        // Searches through plugInList, so it finds nothing before the list is loaded; with
        // duplicate ids the first entry wins.
        QVariantMap pluginForID(const QString &id) override
        {
            for (const QVariantMap &e : plugInList())
                if (e.value(QStringLiteral("id")).toString() == id)
                    return e;
            return {};
        }
        QVariantMap pluginForName(const QString &name) override
        {
            for (const QVariantMap &e : plugInList())
                if (e.value(QStringLiteral("name")).toString() == name)
                    return e;
            return {};
        }
        // An unknown id or a missing "needUpdate" key gives false.
        bool isNeedUpdatePlugIn(const QString &id) override { return pluginForID(id).value(QStringLiteral("needUpdate")).toBool(); }
        bool isPlugInRunning(const QString &id) override { return r.running.contains(id); }
        // Every execute succeeds and marks the id as running; quitPlugin only records and does not
        // clear that mark.
        bool plugInExecute(const QString &id) override
        {
            r.calls << QStringLiteral("plugins execute %1").arg(id);
            r.running << id;
            return true;
        }
        void quitPlugin(const QString &id, const QString &key) override
        {
            r.calls << QStringLiteral("plugins quit %1 %2").arg(id, key);
        }
        void setPluginNeedUpdate(const QString &id, bool flag) override
        {
            r.calls << QStringLiteral("plugins needUpdate %1 %2").arg(id, boolText(flag));
            // Edits Recorder::plugIns directly rather than through plugInList, so every entry with
            // this id changes even before the list is loaded.
            for (QVariantMap &e : r.plugIns)
                if (e.value(QStringLiteral("id")).toString() == id)
                    e.insert(QStringLiteral("needUpdate"), flag);
        }
        void addPluginForUpdate(const QVariantMap &record) override
        {
            // Only the record's "uuid" is recorded; the record is not added to the plugin list.
            r.calls << QStringLiteral("plugins merge %1").arg(record.value(QStringLiteral("uuid")).toString());
        }
        Recorder &r;
    };
    struct Updates final : shell::UpdateManager {
        explicit Updates(Recorder &r) : r(r) {}
        void checkVersion() override {}
        QString latestMainVersion() override { return r.latestMainVersion; }
        QString mainDownloadURL() override { return r.mainDownloadURL; }
        bool updatePlugIn(const QString &id, bool notify) override
        {
            r.calls << QStringLiteral("updates update %1 %2").arg(id, boolText(notify));
            // Whether an update starts is set by the test through updateStarts.
            return r.updateStarts;
        }
        void showPlugInUpdater(const QString &id, bool execute) override
        {
            r.calls << QStringLiteral("updates updater %1 %2").arg(id, boolText(execute));
        }
        Recorder &r;
    };

    // All doubles receive the same Recorder, so their records share one ordered calls list.
    explicit Parts(Recorder &r)
        : chats(r), memos(r), bridge(r), toaster(r), notices(r), sessions(r), plugIns(r), updates(r)
    {
    }
    Chats chats;
    Memos memos;
    Bridge bridge;
    Toaster toaster;
    Notices notices;
    Sessions sessions;
    PlugIns plugIns;
    Updates updates;
};

// Parts is built before the body runs, and the addresses handed to windows stay valid because the
// doubles live inside the uniquely owned Parts for the Recorder's whole life.
Recorder::Recorder() : d(std::make_unique<Parts>(*this))
{
    windows.setChatManager(&d->chats);
    windows.setMessageWindowManager(&d->memos);
    windows.setBridgePage(&d->bridge);
    windows.setToasterManager(&d->toaster);
    windows.setDesktopNotices(&d->notices);
    windows.setSessionManagerWindow(&d->sessions);
    windows.setPlugInManager(&d->plugIns);
    windows.setUpdateManager(&d->updates);
}

// Defined here, where Parts is a complete type, so the unique_ptr can destroy it.
Recorder::~Recorder() = default;

} // namespace parley::plugins::test
