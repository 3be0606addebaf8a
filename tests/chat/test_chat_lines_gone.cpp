// What rooms whose window is gone could not deliver, gathered room by room:
// counts added up under the room's key, the alert's text (a chat a line,
// its partners and counts, the many beyond the named ones counted) and the
// log's lines (the key, partners and counts, never what a line said).

#include "ChatTestSupport.h"

#include "Chat/ChatLinesGone.h"

namespace chat::test {
namespace {

using parley::ChatLinesGone;

TEST(ChatLinesGoneTest, CountsAddUpByRoomAndTheFirstPartnersNamedStay)
{
    ChatLinesGone gone;
    gone.add(QStringLiteral("R1"), {}, 2, 0);
    gone.add(QStringLiteral("R2"), {id("b2")}, 0, 0); // nothing to tell
    gone.add(QStringLiteral("R1"), {id("b1")}, 0, 3);
    gone.add(QStringLiteral("R1"), {id("b9")}, 1, -4); // a negative count adds nothing
    EXPECT_FALSE(gone.isEmpty());
    // One room: its key, the partners first named, both counts added up.
    EXPECT_EQ(ChatLinesGone::logLines(gone.take()),
              QStringList{QStringLiteral("chat R1 with b1@parley.test: 3 lines were not delivered, 3 lines may not "
                                         "have arrived")});
    EXPECT_TRUE(gone.isEmpty());
    EXPECT_TRUE(gone.take().isEmpty());
}

TEST(ChatLinesGoneTest, TheAlertNamesEachChatsPartnersAndCountsAndTheLogNoText)
{
    ChatWorld world; // the English interface
    struct Case {
        const char *what;
        QList<ChatLinesGone::Room> rooms;
        const char *alert;
        QStringList log;
    } cases[] = {
        {"one chat, one line",
         {{QStringLiteral("R1"), {id("b1")}, 1, 0}},
         "A chat ended before everything you typed in it had reached the others:\n\n"
         "b1@parley.test\n· 1 line not delivered",
         {QStringLiteral("chat R1 with b1@parley.test: 1 line was not delivered")}},
        {"both counts, several partners, a chat with nobody else",
         {{QStringLiteral("R1"), {id("b1"), id("b2")}, 2, 1}, {QStringLiteral("R2"), {}, 0, 5}},
         "These chats ended before everything you typed in them had reached the others:\n\n"
         "b1@parley.test, b2@parley.test\n· 2 lines not delivered\n· 1 line may not have arrived\n"
         "A chat with nobody else in it\n· 5 lines may not have arrived",
         {QStringLiteral("chat R1 with b1@parley.test, b2@parley.test: 2 lines were not delivered, 1 line may not "
                         "have arrived"),
          QStringLiteral("chat R2: 5 lines may not have arrived")}},
        {"a partner's ID is no format",
         {{QStringLiteral("R%1"), {QStringLiteral("%1%@@parley.test")}, 0, 1}},
         "A chat ended before everything you typed in it had reached the others:\n\n"
         "%1%@@parley.test\n· 1 line may not have arrived",
         {QStringLiteral("chat R%1 with %1%@@parley.test: 1 line may not have arrived")}},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.what);
        EXPECT_EQ(ChatLinesGone::alertText(tc.rooms), QString::fromUtf8(tc.alert));
        EXPECT_EQ(ChatLinesGone::logLines(tc.rooms), tc.log);
    }

    // Beyond the chats named, the others are counted; the log names each.
    QList<ChatLinesGone::Room> many;
    for (int i = 0; i < ChatLinesGone::kNamed + 2; ++i)
        many.append({QStringLiteral("R%1").arg(i), {id("b1")}, 1, 0});
    const QStringList lines = ChatLinesGone::alertText(many).split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), 2 + 2 * ChatLinesGone::kNamed + 1);
    EXPECT_EQ(lines.last(), QStringLiteral("and 2 more chats"));
    EXPECT_EQ(ChatLinesGone::logLines(many).size(), many.size());
}

} // namespace
} // namespace chat::test
