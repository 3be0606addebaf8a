/*
 * Builds the table of commands read on standard input, splits an input line into words, and runs
 * one line against the table. run() splits the line, finds the entry by exact name, checks the
 * argument count and whether the account can be used (through the context's flags), then calls the
 * handler. The handler either returns an error text or sets *sent. run() then writes that error or
 * the command's result line, unless the handler set lineWrittenLater. Handlers share the context's
 * session and output, and buddy commands first look up the buddy's CMN in the shared buddy
 * manager.
 */
#include "HeadlessCommands.h"

#include "BuddyManagement/PLBuddyManager.h"
#include "HeadlessChatCommands.h"
#include "HeadlessDriver.h"
#include "HeadlessTransferCommands.h"
#include "HeadlessOutput.h"
#include "Note/PLNote.h"
#include "Sessions/PLParleySession.h"

#include <utility>

namespace headless {

namespace {

using parley::PLBuddyManager;
using parley::PLParleySession;
using Result = std::optional<QString>;

// The CMN of a buddy on our list, or an error text.
std::optional<QString> cmnOf(const QString &buddyID, QString *error)
{
    // An empty CMN is taken to mean the buddy is not on the list. The error goes out through
    // *error, so callers must pass a valid pointer.
    const QString cmn = PLBuddyManager::sharedManager().cmnForBuddyID(buddyID);
    if (cmn.isEmpty()) {
        *error = QStringLiteral("unknown buddy \"%1\"").arg(buddyID);
        return std::nullopt;
    }
    return cmn;
}

// "ID FROM TO" triples (or "ID GROUP" pairs) into batch entries.
Result batchItems(const QStringList &args, int width, QVariantList *items)
{
    // The width is 3 for move and copy (ID FROM TO) and 2 for ungroup (ID GROUP). For example,
    // five words at width 3 leave 5 % 3 = 2, so they are refused before any lookup.
    if (args.size() % width != 0)
        return QStringLiteral("expected groups of %1 words").arg(width);
    for (qsizetype i = 0; i < args.size(); i += width) {
        QString error;
        // The first unknown buddy ends the batch with its error. Entries already appended stay in
        // items, but every caller drops items on error.
        const auto cmn = cmnOf(args[i], &error);
        if (!cmn)
            return error;
        // Each entry carries both the CMN and the ID. Only width 3 adds a targetGID, so ungroup's
        // entries hold just the group they leave.
        QVariantMap item{{QStringLiteral("buddyCMN"), *cmn},
                         {QStringLiteral("buddyID"), args[i]},
                         {QStringLiteral("fromGID"), args[i + 1]}};
        if (width == 3)
            item.insert(QStringLiteral("targetGID"), args[i + 2]);
        items->append(item);
    }
    return std::nullopt;
}

// A memo's text over the messenger's own limit is refused, as the compose
// window never sends one (it cuts the text).
Result memoTextTooLong(const QString &text)
{
    // The count is QString's UTF-16 units, so a character outside the BMP counts twice. A text
    // exactly at the limit is accepted.
    if (text.size() <= parley::PLNote::kMaxTextUnits)
        return std::nullopt;
    return QStringLiteral("a memo's text may hold %1 UTF-16 units (4000 bytes of UTF-16); this one holds %2")
        .arg(parley::PLNote::kMaxTextUnits)
        .arg(text.size());
}

// Entries are appended in call order, and that order is both the one usage() prints and the one
// run() searches.
QList<HeadlessCommand> makeTable()
{
    QList<HeadlessCommand> t;
    const auto add = [&t](QString name, QString grammar, QString summary, int minArgs, int maxArgs,
                          decltype(HeadlessCommand::handler) handler) {
        t.append({std::move(name), std::move(grammar), std::move(summary), minArgs, maxArgs, std::move(handler)});
    };
    // run() writes no result line for help, so only the usage text appears.
    add("help", "", "this usage: the options and the commands", 0, 0, [](HeadlessContext &c, const QStringList &, bool *sent) -> Result {
        // The options too, as --help shows them.
        c.output.usage(HeadlessOptions::usage());
        *sent = true;
        return std::nullopt;
    });
    add("status", "CODE", "own status: 0 offline, 1 online, 2 busy, 3 away, 4 phone, 5 meeting, 6 idle", 1, 1,
        [](HeadlessContext &c, const QStringList &a, bool *sent) -> Result {
            bool ok = false;
            const int code = a[0].toInt(&ok);
            // A non-number or an out-of-range code such as "7" is refused before the session is
            // touched.
            if (!ok || code < 0 || code > 6)
                return QStringLiteral("status code must be 0 to 6");
            *sent = c.session.setMyStatus(code);
            return std::nullopt;
        });
    add("nickname", "TEXT", "own nickname", 1, 1, [](HeadlessContext &c, const QStringList &a, bool *sent) -> Result {
        *sent = c.session.setMyNickName(a[0]);
        return std::nullopt;
    });
    add("buddy", "ID", "print what the buddy list knows of a buddy and the groups it is in", 1, 1,
        [](HeadlessContext &c, const QStringList &a, bool *sent) -> Result {
            PLBuddyManager &buddies = PLBuddyManager::sharedManager();
            const parley::PLBuddyPtr buddy = buddies.buddyForID(a[0]);
            if (!buddy)
                return QStringLiteral("unknown buddy \"%1\"").arg(a[0]);
            // Where the buddy list shows the buddy: group ID -> group name.
            QVariantMap groups;
            // Groups are keyed by group ID, so a group that appears twice in the result shows
            // once.
            for (const parley::PLGroupPtr &group : buddies.groupsContainsBuddy(buddy->velaID()))
                groups.insert(group->groupID(), group->groupName());
            c.output.buddy({{QStringLiteral("velaID"), buddy->velaID()},
                            {QStringLiteral("name"), buddy->name()},
                            {QStringLiteral("nickName"), buddy->nickName()},
                            {QStringLiteral("status"), buddy->status()},
                            {QStringLiteral("flags"), buddy->buddyFlags()},
                            {QStringLiteral("groups"), groups}});
            *sent = true;
            return std::nullopt;
        });
    add("add", "ID", "put a user on the buddy list", 1, 1, [](HeadlessContext &c, const QStringList &a, bool *sent) -> Result {
        *sent = c.session.showBuddy(a[0]);
        return std::nullopt;
    });
    add("request", "ID [GROUP] [MESSAGE]", "ask a user to become a buddy (group 0 by default)", 1, 3,
        [](HeadlessContext &c, const QStringList &a, bool *sent) -> Result {
            *sent = c.session.requestAddBuddy(a[0], a.value(1, QLatin1String(PLBuddyManager::kDefaultGroupID)), a.value(2, QStringLiteral("")));
            return std::nullopt;
        });
    add("accept", "ID [GROUP]", "accept a buddy request", 1, 2, [](HeadlessContext &c, const QStringList &a, bool *sent) -> Result {
        QString error;
        // Accepting needs the requester's CMN, so only an ID the buddy manager already knows can
        // be accepted. Any other ID gets the "unknown buddy" error.
        const auto cmn = cmnOf(a[0], &error);
        if (!cmn)
            return error;
        *sent = c.session.acceptAddBuddy(a[0], *cmn, a.value(1, QLatin1String(PLBuddyManager::kDefaultGroupID)));
        return std::nullopt;
    });
    add("reject", "ID", "refuse a buddy request", 1, 1, [](HeadlessContext &c, const QStringList &a, bool *sent) -> Result {
        QString error;
        const auto cmn = cmnOf(a[0], &error);
        if (!cmn)
            return error;
        *sent = c.session.rejectAddBuddy(a[0], *cmn);
        return std::nullopt;
    });
    add("remove", "ID [FL|AL|BL]", "take a buddy off a list (FL by default)", 1, 2,
        [](HeadlessContext &c, const QStringList &a, bool *sent) -> Result {
            const QString list = a.value(1, QStringLiteral("FL"));
            // The comparison is exact, so a lowercase "fl" is refused.
            if (list != QLatin1String("FL") && list != QLatin1String("AL") && list != QLatin1String("BL"))
                return QStringLiteral("list must be FL, AL or BL");
            *sent = c.session.removeBuddyFlag(a[0], list);
            return std::nullopt;
        });
    add("block", "ID", "block a buddy", 1, 1, [](HeadlessContext &c, const QStringList &a, bool *sent) -> Result {
        *sent = c.session.blockBuddy(a[0]);
        return std::nullopt;
    });
    add("unblock", "ID", "unblock a buddy", 1, 1, [](HeadlessContext &c, const QStringList &a, bool *sent) -> Result {
        *sent = c.session.unblockBuddy(a[0]);
        return std::nullopt;
    });
    // A maxArgs of -1 lifts the upper bound. minArgs 3 ensures at least one triple, and batchItems
    // checks that the count is a whole number of triples.
    add("move", "ID FROM TO [ID FROM TO]...", "move buddies between groups", 3, -1,
        [](HeadlessContext &c, const QStringList &a, bool *sent) -> Result {
            QVariantList items;
            if (auto error = batchItems(a, 3, &items))
                return error;
            *sent = c.session.moveBuddies(items);
            return std::nullopt;
        });
    add("copy", "ID FROM TO [ID FROM TO]...", "copy buddies into groups", 3, -1,
        [](HeadlessContext &c, const QStringList &a, bool *sent) -> Result {
            QVariantList items;
            if (auto error = batchItems(a, 3, &items))
                return error;
            *sent = c.session.copyBuddies(items);
            return std::nullopt;
        });
    add("ungroup", "ID GROUP [ID GROUP]...", "take buddies out of groups", 2, -1,
        [](HeadlessContext &c, const QStringList &a, bool *sent) -> Result {
            QVariantList items;
            if (auto error = batchItems(a, 2, &items))
                return error;
            *sent = c.session.removeBuddies(items);
            return std::nullopt;
        });
    add("group-add", "NAME", "add a group", 1, 1, [](HeadlessContext &c, const QStringList &a, bool *sent) -> Result {
        *sent = c.session.addGroup(a[0]);
        return std::nullopt;
    });
    add("group-rename", "GROUP NAME", "rename a group", 2, 2, [](HeadlessContext &c, const QStringList &a, bool *sent) -> Result {
        *sent = c.session.renameGroup(a[0], a[1]);
        return std::nullopt;
    });
    add("group-remove", "GROUP", "remove a group", 1, 1, [](HeadlessContext &c, const QStringList &a, bool *sent) -> Result {
        *sent = c.session.removeGroup(a[0]);
        return std::nullopt;
    });
    add("memo", "ID [ID]... TEXT", "send a memo", 2, -1, [](HeadlessContext &c, const QStringList &a, bool *sent) -> Result {
        // An unquoted text's words before its last would be receivers of
        // their own: one that is no account ID is refused before any goes.
        const QStringList receivers = a.mid(0, a.size() - 1);
        // Since minArgs is 2, there is always at least one receiver. All receivers are checked
        // before anything is built, so one bad ID stops the whole memo.
        for (const QString &id : receivers) {
            const qsizetype at = id.indexOf(QLatin1Char('@'));
            if (at <= 0 || at == id.size() - 1)
                return QStringLiteral("receiver \"%1\" has no @domain (a text with blanks goes in double quotes)")
                    .arg(id);
        }
        // The length check runs after the receiver check, so a bad receiver is reported first.
        if (auto error = memoTextTooLong(a.last()))
            return error;
        parley::PLNote note;
        note.setTargetIDs(receivers);
        note.setMessage(a.last());
        *sent = c.session.sendNote(&note);
        return std::nullopt;
    });
    add("memo-reply", "COOKIE ID TEXT", "answer the memo of that cookie (same thread)", 3, 3,
        [](HeadlessContext &c, const QStringList &a, bool *sent) -> Result {
            if (auto error = memoTextTooLong(a[2]))
                return error;
            parley::PLNote note;
            note.addTargetID(a[1]);
            note.setMessage(a[2]);
            // The reply carries the given cookie and the event "RE", which is how it joins that
            // memo's thread.
            note.setCookie(a[0]);
            note.setEvent(QStringLiteral("RE"));
            *sent = c.session.sendNote(&note);
            return std::nullopt;
        });
    // The chat and transfer handlers come from their own units, with the same handler signature as
    // the lambdas here.
    add("chat", "ID [ID]...", "open a chat room with buddies", 1, -1, chat::open);
    add("say", "ROOMKEY TEXT", "send a message into a chat room", 2, 2, chat::say);
    add("leave", "ROOMKEY", "leave a chat room", 1, 1, chat::leave);
    add("file-offer", "ROOMKEY ID PATH [PATH]...", "offer files to a buddy in a chat room", 3, -1, transfer::offer);
    add("file-accept", "COOKIE [FOLDER]", "accept an offered file (into a folder)", 1, 2, transfer::accept);
    add("file-refuse", "COOKIE", "refuse an offered file", 1, 1, transfer::refuse);
    add("file-cancel", "COOKIE", "cancel a file transfer", 1, 1, transfer::cancel);
    add("p2p-port", "", "print the port the client listens on for file transfers", 0, 0, transfer::port);
    add("invite", "ROOMKEY ID [ID]...", "invite buddies into an open chat room", 2, -1,
        [](HeadlessContext &c, const QStringList &a, bool *sent) -> Result {
            *sent = c.session.inviteBuddies(a.mid(1), a[0]);
            return std::nullopt;
        });
    add("sessions", "", "list the account's other logins", 0, 0, [](HeadlessContext &c, const QStringList &, bool *sent) -> Result {
        *sent = c.session.requestSessionList(c.session.mUserID());
        return std::nullopt;
    });
    add("end-sessions", "", "end the account's other logins", 0, 0,
        [](HeadlessContext &c, const QStringList &, bool *sent) -> Result {
            *sent = c.session.sendKillSession(c.session.mUserID(), QStringLiteral("A"));
            return std::nullopt;
        });
    add("logout", "", "sign out", 0, 0, [](HeadlessContext &c, const QStringList &, bool *sent) -> Result {
        *sent = c.signOut(QStringLiteral("logout"));
        return std::nullopt;
    });
    add("quit", "", "sign out when signed in, then end", 0, 0, [](HeadlessContext &c, const QStringList &, bool *sent) -> Result {
        // Not signed in, nothing goes, and the line says so at once.
        *sent = c.session.isLoggedIn() && c.signOut(QStringLiteral("quit"));
        c.quit();
        return std::nullopt;
    });
    // These need no account: they work at once, also while the sign-in runs.
    for (HeadlessCommand &command : t)
        command.needsSignIn = !QStringList{QStringLiteral("help"), QStringLiteral("quit"), QStringLiteral("p2p-port")}
                                   .contains(command.name);
    return t;
}

} // namespace

const QList<HeadlessCommand> &HeadlessCommands::table()
{
    // The function-local static is built on the first call and reused afterwards.
    static const QList<HeadlessCommand> commands = makeTable();
    return commands;
}

QString HeadlessCommands::usage()
{
    QStringList lines{QStringLiteral("  Words are separated by blanks. A text with blanks goes in double quotes, with \\\" "
                                     "and \\\\ inside:\n"
                                     "  memo bob@parley.test \"see you at 5\"    say ROOMKEY \"see you at 5\"\n"
                                     "  (unquoted, a memo's first words would be receivers: one without @domain is refused)")};
    for (const HeadlessCommand &c : table())
        lines.append(QStringLiteral("  %1 %2").arg(c.name + QLatin1Char(' ') + c.grammar, -36).arg(c.summary));
    return lines.join(QLatin1Char('\n'));
}

std::optional<QStringList> HeadlessCommands::split(const QString &line)
{
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar ch = line[i];
        if (quoted) {
            if (ch == QLatin1Char('\\') && i + 1 < line.size()
                && (line[i + 1] == QLatin1Char('"') || line[i + 1] == QLatin1Char('\\'))) {
                word += line[++i];
            } else if (ch == QLatin1Char('"')) {
                quoted = false;
            } else {
                word += ch;
            }
        } else if (ch.isSpace()) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else if (ch == QLatin1Char('"')) {
            quoted = true;
            inWord = true;
        } else {
            word += ch;
            inWord = true;
        }
    }
    // An unclosed quote gives no words at all rather than a partial list.
    if (quoted)
        return std::nullopt;
    if (inWord)
        words.append(word);
    return words;
}

void HeadlessCommands::run(HeadlessContext &context, const QString &line)
{
    const auto words = split(line);
    if (!words)
        return context.output.error(QStringLiteral("unterminated quote"), line);
    // A blank or whitespace-only line splits to nothing and is ignored silently.
    if (words->isEmpty())
        return;
    const QString name = words->first();
    const QStringList args = words->mid(1);
    // The search is linear on the exact name, and the first matching entry wins.
    for (const HeadlessCommand &command : table()) {
        if (command.name != name)
            continue;
        // The argument count is checked before the account state, so a wrong count reports its
        // usage even when not signed in.
        if (args.size() < command.minArgs || (command.maxArgs >= 0 && args.size() > command.maxArgs))
            return context.output.error(
                QStringLiteral("usage: %1 %2").arg(command.name, command.grammar).trimmed(), line);
        // After a lost line only the sign-out reaches the session: nothing
        // else could go, and the session would only log its guard.
        const bool accountLeft = !context.session.isLoggedIn()
                              || (context.lineLost && command.name != QLatin1String("logout"));
        if (command.needsSignIn && accountLeft)
            return context.output.error(context.signInCompleted
                                            ? QStringLiteral("not signed in any more: nothing was sent")
                                            : QStringLiteral("the sign-in has not completed: nothing was sent"),
                                        line);
        bool sent = false;
        // The flag is cleared before each handler, so a previous command's setting cannot suppress
        // this command's line.
        context.lineWrittenLater = false;
        if (const auto error = command.handler(context, args, &sent))
            return context.output.error(*error, line);
        // std::exchange reads the flag and clears it in one step. When it was set, the driver
        // writes the line later.
        if (command.name != QLatin1String("help") && !std::exchange(context.lineWrittenLater, false))
            context.output.commandResult(command.name, sent);
        return;
    }
    // This is reached only when no entry's name matched the first word.
    context.output.error(QStringLiteral("unknown command \"%1\" (try help)").arg(name), line);
}

} // namespace headless
