// The HTTP tunnel's server answers a request by what it declares, not by how
// its bytes happen to arrive: one too large is refused with 413 whether its
// header comes alone or with more of the body than the limit.
#include "ServiceFixture.h"

#include "TestSupport.h"
#include "TunnelServer.h"

#include <limits>

using namespace localservice;
using namespace localservice::test;

namespace {

struct TunnelRequestCase {
    const char *what;
    QByteArray sent;
    QByteArray status;
};

QByteArray post(const QByteArray &length, const QByteArray &body = {})
{
    return "POST /tunnel HTTP/1.1\r\nHost: 127.0.0.1\r\nTicket: 0\r\nContent-Length: " + length + "\r\n\r\n" + body;
}

} // namespace

TEST_F(ServiceTest, TheTunnelServerRefusesARequestByTheSizeItDeclares)
{
    startService();
    const QByteArray over = QByteArray::number(TunnelServer::kMaxRequest + 1);
    const TunnelRequestCase cases[] = {
        // A loaded machine hands the header over before the body.
        {"the header alone, declaring a body over the limit", post(over), "HTTP/1.1 413"},
        {"the header and a body over the limit together", post(over, QByteArray(TunnelServer::kMaxRequest + 1, 'a')),
         "HTTP/1.1 413"},
        {"the largest length there is", post(QByteArray::number(std::numeric_limits<qint64>::max())),
         "HTTP/1.1 413"},
        {"a length that is no number", post("12x"), "HTTP/1.1 400"},
        {"a negative length", post("-1"), "HTTP/1.1 400"},
    };
    for (const TunnelRequestCase &c : cases) {
        SCOPED_TRACE(c.what);
        RawPeer client(mService->tunnelPort());
        ASSERT_TRUE(client.isConnected());
        client.send(c.sent);
        const QString status = client.waitForLine(QStringLiteral("HTTP/1.1"), 10000);
        EXPECT_TRUE(status.startsWith(QString::fromLatin1(c.status))) << status.toStdString();
    }
}
