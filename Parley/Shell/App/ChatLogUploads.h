#pragma once

// The server copies of saved chats (the memo server's web chat box). The chat
// itself went to the message box on this computer when it was saved; only
// the copy on the server can fail here. A copy that reached no server (no
// answer, or a server failing for the moment) while the line was lost is
// sent once more when the automatic sign-in brings the line back, with that
// sign-in's ticket; a user who signs in by hand meanwhile (after signing out
// or giving up the retry) has it dropped, and so does quitting. A copy the
// server answered for is never sent again: a 2xx answer says it is stored,
// and a refusal would be refused again.
//
// The user hears of a failure by a notice that needs no answer, and of a
// copy that went through on the second try in the same notice. Main thread
// only.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace parley::shell {

class ChatLogUploads final : public QObject
{
public:
    // What a server's answer (its HTTP status, 0 when none came) means for the copy.
    enum class Outcome { Stored, Refused, NotReached };
    static Outcome outcomeForStatus(int status);

    // Where the line is when an upload ends.
    enum class Line { SignedIn, ComingBack, Down };

    struct Services {
        // Sends the body on a worker and hands the HTTP status to `done` on
        // the main thread (never when `context` is gone).
        std::function<void(QObject *context, const QString &body, std::function<void(int status)> done)> upload;
        std::function<Line()> line;
        // The current sign-in's ticket, for a copy sent again.
        std::function<QString()> ticket;
        // A notice of one of the texts below; each replaces the one before.
        std::function<void(const QString &textKey)> notice;
    };

    // The notices' texts (string keys).
    static constexpr char kWillRetry[] = "ChatLogServerCopyWillRetry";
    static constexpr char kFailed[] = "ChatLogServerCopyFailed";
    static constexpr char kSavedOnRetry[] = "ChatLogServerCopySaved";

    explicit ChatLogUploads(Services services, QObject *parent = nullptr);

    // A saved chat's upload body: sends it.
    void upload(const QString &body);
    // A sign-in completed; `restored` when it is the automatic one after a
    // lost line (or a wake).
    void signedIn(bool restored);

    // Copies waiting for the line to come back.
    int heldCount() const { return int(mHeld.size()); }
    // Uploads sent whose answer has not come.
    int pendingCount() const { return mPending; }

private:
    // `again`: the second try; `told`: the user heard that the first failed.
    void send(const QString &body, bool again, bool told);
    void ended(const QString &body, bool again, bool told, quint64 signInsBefore, int status);

    Services mServices;
    QStringList mHeld;
    quint64 mSignIns = 0;   // sign-ins completed so far
    bool mLastRestored = false;
    int mPending = 0;
};

} // namespace parley::shell
