#pragma once

// A buddy signed in by hand on the local service's notification server: a
// raw peer that sends a plain-text LIN4, sets itself online and completes the
// sign-in, after which the caller speaks for it. For the tests and the
// benchmarks that need a second account without a second client.

#include "RawPeer.h"

#include <QByteArray>
#include <optional>

namespace parley::test {

// The four-line sign-in text of LIN4, as the client builds it.
inline QByteArray signInText(const QByteArray &password, const QByteArray &passwordType)
{
    return password + ' ' + passwordType + " N Ab3G\r\n" + "ko.macm 1.0 UTF8 %00 OSX-10.4.11 host ko-KR\r\n"
        + "0123456789abcdef0123456789abcdef\r\n" + "Y N N N\r\n";
}

// A LIN4 line with its counted body.
inline QByteArray lin4(int tid, const QByteArray &userID, const QByteArray &encType, const QByteArray &body)
{
    return "LIN4 " + QByteArray::number(tid) + ' ' + userID + ' ' + encType + ' ' + QByteArray::number(body.size())
        + "\r\n" + body;
}

class SignedInPeer
{
public:
    SignedInPeer(quint16 port, const QByteArray &userID, const QByteArray &password) : mClient(port)
    {
        mClient.send(lin4(1, userID, "PLN", signInText(password, "PLN")));
        const auto answer = mClient.readLine();
        if (!answer || !answer->startsWith("LIN4 1 "))
            return;
        if (!mClient.readBytes(answer->split(' ').last().toInt()))
            return;
        mClient.send("ONST 2 O 0 %00 1\r\n");
        if (!lineStartingWith("ONST 2 "))
            return;
        mClient.send("CPRM 23 0\r\n");
        mSignedIn = true;
    }
    bool signedIn() const { return mSignedIn; }
    void send(const QByteArray &bytes) { mClient.send(bytes); }
    // Reads lines until one starts with `prefix`; that line, or nothing.
    std::optional<QByteArray> lineStartingWith(const QByteArray &prefix)
    {
        for (int i = 0; i < 100; ++i) {
            const auto line = mClient.readLine();
            if (!line)
                return std::nullopt;
            if (line->startsWith(prefix))
                return line;
        }
        return std::nullopt;
    }
    std::optional<QByteArray> readBytes(qsizetype n) { return mClient.readBytes(n); }
    bool waitClosed() { return mClient.waitForClose(); }

private:
    RawPeer mClient;
    bool mSignedIn = false;
};

} // namespace parley::test
