#pragma once

// Base of every outgoing command: command word, transaction id and parameters,
// serialised into one CR LF terminated line and an optional counted body.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace parley {

// One parameter of a command line as its command puts it. Wire text (a word,
// a number, an identifier, a field kept as a server line gave it) is escaped,
// except that the empty string and "%00" go out as the empty field "%00":
// that is how a field the command never set is written. A text the user typed
// (a nickname, a group name, a message) is always escaped, so that a text
// "%00" travels as "%2500" and arrives as typed; empty, it is the empty field.
class PLSendParam
{
public:
    // Implicit: most fields are wire text.
    PLSendParam(const QString &wire) : mValue(wire) {}
    PLSendParam(QString &&wire) : mValue(std::move(wire)) {}
    static PLSendParam text(const QString &typed)
    {
        PLSendParam param(typed);
        param.mTyped = true;
        return param;
    }
    const QString &value() const { return mValue; }
    bool isTyped() const { return mTyped; }
    // Whether it goes out as the empty field "%00".
    bool isEmptyField() const;

private:
    QString mValue;
    bool mTyped = false;
};

class PLSendPacket
{
public:
    explicit PLSendPacket(qint32 tid = 0);
    virtual ~PLSendPacket();

    void setTID(qint32 tid) { mTID = tid; }
    qint32 tID() const { return mTID; }
    void setCommand(const QString &command) { mCommand = command; }
    const QString &command() const { return mCommand; }
    // Wire text, each (see PLSendParam).
    void setMParams(const QStringList &params);
    const QList<PLSendParam> &params() const { return mParams; }

    // The whole line with its CR LF, followed by the body when there is one.
    // Rebuilt on every call. A null string when the packet can produce no line
    // (an enciphering command without its key). A command whose line departs
    // from the common shape overrides it.
    virtual QString packetString();
    // The UTF-8 bytes of packetString() followed by a byte body, if any: what a
    // session writes. Null when there is no line.
    QByteArray data();

    // The wire form of one parameter: "%00" for the empty field, everything
    // else escaped (see PLSendParam).
    static QString wireParameter(const PLSendParam &parameter);

protected:
    // A subclass fills mParams with its fields in wire order (calling
    // appendBody() where its command carries a body) and answers false when it
    // cannot produce a line. The base keeps the parameters as they were set.
    virtual bool composeParams() { return true; }
    // Appends the body's length in bytes (as sent, NUL bytes included) as the
    // next parameter and keeps the body to follow the line.
    void appendBody(const QString &body);
    // The same for a body of raw bytes (file data), which only data() carries.
    void appendBodyBytes(const QByteArray &body);

    QString mCommand;
    qint32 mTID = 0;
    QList<PLSendParam> mParams;
    QString mBody;
    QByteArray mBodyBytes;
};

} // namespace parley
