#pragma once

// The chat lines of rooms whose window is gone that were not delivered (they
// waited for a member who never came) or are not known to have arrived (they
// were still on their way when the room's line ended), gathered room by room.
// The chat-window manager tells them together once the rooms being left are
// done: one alert for the chats a sign-out ended, and at a quit a log line
// per room. Widget-free; the texts are made here.

#include "KCAlertPresenter.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace parley {

class ChatLinesGone
{
public:
    struct Room
    {
        QString sessionKey;
        QStringList partners; // login IDs, the user's own left out
        int notDelivered = 0;
        int mayNotHaveArrived = 0;
    };

    // Chats the alert names; the others are counted in one last line.
    static constexpr qsizetype kNamed = 10;

    // Adds the counts to the room's (counts below 1 add nothing); partners,
    // when the room has none noted yet, are these.
    void add(const QString &sessionKey, const QStringList &partners, int notDelivered, int mayNotHaveArrived);
    bool isEmpty() const { return mRooms.isEmpty(); }
    // The rooms gathered, oldest first; none are left.
    QList<Room> take();

    // The alert's text in the interface language: a line per chat naming its
    // partners and its counts.
    static QString alertText(const QList<Room> &rooms);
    // The alert that tells them (informational, one OK button).
    static KCAlertRequest alertRequest(const QList<Room> &rooms);
    // A line per room for the log: its key, partners and counts, never what
    // a line said.
    static QStringList logLines(const QList<Room> &rooms);

private:
    QList<Room> mRooms;
};

} // namespace parley
