#pragma once

// The account's web queries after sign-in: unread mail and memo counts, and
// the sister service's account modes and guest-book news for the user and
// every buddy. Requests are built from the model on the main thread, sent on
// a web worker (PLWebWorkers: the HTTP layer blocks), and their replies
// applied to the model back on the main thread: the worker never touches the
// model.

#include <QString>
#include <QStringList>

#include <optional>

namespace parley {

class PLAccountWebQueries
{
public:
    // "<server>/ParleyStart.php?id=<portal ID up to its @, percent-encoded>";
    // null without a server or a portal ID.
    static QString mailCountURL(const QString &server, const QString &velaID);
    // The second ":"-separated value of a reply that contains "unseen".
    static std::optional<int> mailCountFromReply(const QString &reply);
    static QString memoCountURL(const QString &server);
    // The memo server's chat-log upload; null without a server.
    static QString saveChatURL(const QString &server);
    static QString memoCountBody(const QString &cmn, const QString &ticket);
    // The third "="-separated value of the second blank-line block, when that
    // block contains "cnt".
    static std::optional<int> memoCountFromReply(const QString &reply);

    // The sister service's scripts: the base URL and script names come from
    // the server configuration, else from the web server of the endpoints.
    static QString mainAccountURL();
    static QString newPostURL();
    // Request bodies from the current model (main thread). The new-post body
    // is null when the user has no sister-service account.
    static QString mainAccountBody();
    static QString newPostBody();
    // Replies applied to the model (main thread).
    static void applyMainAccountReply(const QString &reply);
    static void applyNewPostReply(const QString &reply);
};

} // namespace parley
