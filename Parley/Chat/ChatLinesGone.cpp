/*
 * Gathers, per chat session, counts of lines that were not delivered or may not have arrived, and
 * turns them into an alert and log lines. add merges counts into one room per session key. take
 * hands over the rooms collected so far and empties the collection, so each batch is reported
 * once. alertText names at most kNamed rooms and sums up the rest in a single line. logLines
 * writes one English line for every room.
 */
#include "ChatLinesGone.h"

#include "ChatText.h"

#include "Utils/KCUtilities.h"

#include <algorithm>
#include <utility>

namespace parley {

namespace {

// A count of exactly 1 uses the singular key with no argument. Any other count passes its number
// to the plural key.
QString countText(int count, const char *one, const char *many)
{
    return count == 1 ? ChatText::localized(one) : ChatText::localized(many, {QString::number(count)});
}

// For example, logCount(3, one, many) gives "3 lines were not delivered", while a count of 1
// returns `one` unchanged.
QString logCount(int count, const char *one, const char *many)
{
    return count == 1 ? QLatin1String(one) : QString::number(count) + QLatin1Char(' ') + QLatin1String(many);
}

} // namespace

void ChatLinesGone::add(const QString &sessionKey, const QStringList &partners, int notDelivered,
                        int mayNotHaveArrived)
{
    // Negative counts count as zero. A call with nothing to report creates no room.
    notDelivered = std::max(notDelivered, 0);
    mayNotHaveArrived = std::max(mayNotHaveArrived, 0);
    if (notDelivered == 0 && mayNotHaveArrived == 0)
        return;
    // A linear search by session key, so repeated calls for one chat add into the same room.
    auto room = std::find_if(mRooms.begin(), mRooms.end(), [&](const Room &r) { return r.sessionKey == sessionKey; });
    if (room == mRooms.end()) {
        mRooms.append({sessionKey, {}, 0, 0});
        room = mRooms.end() - 1;
    }
    // The first non-empty partner list is kept; later lists only fill in a room that had none.
    if (room->partners.isEmpty())
        room->partners = partners;
    room->notDelivered += notDelivered;
    room->mayNotHaveArrived += mayNotHaveArrived;
}

// Returns the rooms and leaves an empty list behind.
QList<ChatLinesGone::Room> ChatLinesGone::take() { return std::exchange(mRooms, {}); }

QString ChatLinesGone::alertText(const QList<Room> &rooms)
{
    // A chat's partners on a line, each count on one below: the alert is
    // narrow, and a count cut in two reads badly.
    QStringList lines;
    // Only the first kNamed rooms get names and counts; a count line is written only for a nonzero
    // count.
    for (const Room &room : rooms.mid(0, kNamed)) {
        // A room that named nobody (the user alone in it) is still a chat of its own.
        lines << (room.partners.isEmpty() ? ChatText::localized("ChatLinesGoneNobody")
                                          : room.partners.join(QStringLiteral(", ")));
        if (room.notDelivered > 0)
            lines << ChatText::localized(
                "ChatLinesGoneCountLine",
                {countText(room.notDelivered, "ChatLineNotDeliveredCount", "ChatLinesNotDeliveredCount")});
        if (room.mayNotHaveArrived > 0)
            lines << ChatText::localized("ChatLinesGoneCountLine",
                                         {countText(room.mayNotHaveArrived, "ChatLineMayNotHaveArrivedCount",
                                                    "ChatLinesMayNotHaveArrivedCount")});
    }
    // For example, when there are two rooms more than kNamed, the extra line carries the number 2.
    if (rooms.size() > kNamed)
        lines << ChatText::localized("ChatLinesGoneMore", {QString::number(rooms.size() - kNamed)});
    // The wording depends on the number of rooms: one chat, or several chats.
    return ChatText::localized(rooms.size() == 1 ? "ChatLinesNotKnownToHaveArrived"
                                                 : "ChatLinesNotKnownToHaveArrivedInChats",
                               {lines.join(QLatin1Char('\n'))});
}

KCAlertRequest ChatLinesGone::alertRequest(const QList<Room> &rooms)
{
    KCAlertRequest request;
    request.key = QStringLiteral("ChatLinesNotKnownToHaveArrived");
    request.title = KCLocalizedString(QStringLiteral("Parley"));
    request.message = alertText(rooms);
    request.buttons = {KCLocalizedString(QStringLiteral("OK"))};
    return request;
}

QStringList ChatLinesGone::logLines(const QList<Room> &rooms)
{
    QStringList lines;
    for (const Room &room : rooms) {
        QStringList counts;
        if (room.notDelivered > 0)
            counts << logCount(room.notDelivered, "1 line was not delivered", "lines were not delivered");
        if (room.mayNotHaveArrived > 0)
            counts << logCount(room.mayNotHaveArrived, "1 line may not have arrived", "lines may not have arrived");
        // An empty partner list drops the " with" part entirely.
        const QString with = room.partners.isEmpty()
                                 ? QString()
                                 : QStringLiteral(" with ") + room.partners.join(QStringLiteral(", "));
        // For example: "chat K with A, B: 2 lines were not delivered, 1 line may not have
        // arrived".
        lines << QStringLiteral("chat %1%2: %3").arg(room.sessionKey, with, counts.join(QStringLiteral(", ")));
    }
    return lines;
}

} // namespace parley
