#pragma once

// The state of the link between the signed-in account and the other
// service's account, shared by the two linking panes: the sister service's
// pane after a portal-ID login, the portal's pane otherwise. A link or
// unlink request waits for the server's profile-change result; while one
// waits, the link button does nothing.
//
// The wait is a waiter on the request in its line's table of awaited
// replies, whose context is wait(): it ends with the result or the error the
// pane shows, with any other end of the request (an answer, an error the
// pane leaves unsaid) and with the line itself, whichever comes first.

#include <QObject>
#include <QString>

#include <memory>

namespace parley {

class AccountLinking
{
public:
    enum class Service { Orchard, Vela };

    // What pressing the link button does.
    enum class Press {
        Ignore,         // a request waits, or nobody is signed in
        MissingFields,  // not linked and the ID or the password is empty
        Link,           // send the link request
        AskUnlink,      // linked: ask before removing the link
    };
    Press pressLink(bool signedIn, bool linked, const QString &id, const QString &password) const;

    // A link (or unlink) request went out with this number; -1: nothing was
    // sent, and then nothing waits.
    void linkRequested(Service service, qint32 tid);
    void unlinkRequested(Service service, qint32 tid);

    // The profile-change result with its "tid" text and "orcmn".
    struct Result {
        bool handled = false;   // false: not for this pane (or signed out)
        bool linked = false;    // the pane shows the link as made
        QString alertKey;       // the alert's text key; empty: none
    };
    Result cprfResult(bool velaMode, bool signedIn, const QString &tid, const QString &orcmn);

    // An error reply with its "tid" text and "errorCode"; answers the alert's
    // text key, empty for none. An error it does not show leaves the wait to
    // the end of the request.
    QString errorReceived(const QString &tid, const QString &errorCode);

    // The context of the request's waiter while one waits (null otherwise):
    // gone, with its waiter, when the wait ends.
    QObject *wait() const { return mWait.get(); }
    // The request ended (answered, or its line lost): the wait ends.
    void requestEnded() { mWait.reset(); }

    bool isWaiting() const { return mWait != nullptr; }
    bool isCoupling() const { return mIsCoupling; }
    qint32 orchardTID() const { return mOrchardTID; }
    qint32 velaTID() const { return mVelaTID; }

private:
    void requested(Service service, qint32 tid);

    std::unique_ptr<QObject> mWait;
    bool mIsCoupling = false;
    qint32 mVelaTID = 0;
    qint32 mOrchardTID = 0;
};

} // namespace parley
