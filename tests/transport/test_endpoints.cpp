// The endpoints configuration file.
#include "TestSupport.h"
#include "Utils/PLEndpoints.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace parley;

// A default-constructed PLEndpoints carries these fixed ports and connect timeout, and an empty
// dispatch host, so parsing starts from these values before any key overrides them.
TEST(PLEndpoints, DefaultsAreTheServicePorts)
{
    const PLEndpoints defaults;
    EXPECT_EQ(defaults.dispatchPort, 5004);
    EXPECT_EQ(defaults.relayPort1, 80);
    EXPECT_EQ(defaults.relayPort2, 1863);
    EXPECT_EQ(defaults.tunnelPort, 80);
    EXPECT_EQ(defaults.connectTimeout, 20.0);
    EXPECT_TRUE(defaults.dispatchHost.isEmpty());
}

TEST(PLEndpoints, ParsesEveryKey)
{
    // The text mixes '#' comment lines, a blank line and both spaced and unspaced '=' forms, so
    // one parse also shows that all of these are accepted.
    const auto parsed = PLEndpoints::fromText("# local service\n"
                                              "dispatch.host = 127.0.0.1\n"
                                              "dispatch.port=40001\n"
                                              "\n"
                                              "relay.host = relay.example\n"
                                              "relay.port1 = 40002\n"
                                              "relay.port2 = 40003\n"
                                              "tunnel.host = tunnel.example\n"
                                              "tunnel.port = 40004\n"
                                              "connect.timeout = 0.5\n"
                                              "connectivity.timeout = 2\n"
                                              "tunnel.attempts = 5\n"
                                              "tunnel.timeout = 7.5\n"
                                              "tunnel.batch = 0\n"
                                              "web.animicon = http://anico.example:8080/\n"
                                              "portal.maildomains = a.example,b.example , c.example\n"
                                              "login.maildomains = d.example, e.example, f.example, g.example, "
                                              "h.example, i.example, j.example\n"
                                              "signout.timeout = 1.5\n"
                                              "p2p.timeout = 2.5\n"
                                              "p2p.floor = 1024\n"
                                              "p2p.relay.timeout = 12.5\n"
                                              "signin.dispatch.timeout = 4\n"
                                              "signin.login.timeout = 6.5\n"
                                              "signin.list.timeout = 90\n"
                                              "signin.timeout = 600\n");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->dispatchHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(parsed->dispatchPort, 40001);
    EXPECT_EQ(parsed->relayHost, QStringLiteral("relay.example"));
    EXPECT_EQ(parsed->relayPort1, 40002);
    EXPECT_EQ(parsed->relayPort2, 40003);
    EXPECT_EQ(parsed->tunnelHost, QStringLiteral("tunnel.example"));
    EXPECT_EQ(parsed->tunnelPort, 40004);
    EXPECT_EQ(parsed->connectTimeout, 0.5);
    EXPECT_EQ(parsed->connectivityTimeout, 2.0);
    EXPECT_EQ(parsed->tunnelAttempts, 5);
    EXPECT_EQ(parsed->tunnelTimeout, 7.5);
    // A batch of 0 is accepted here, while a negative batch is refused in the bad-line cases.
    EXPECT_EQ(parsed->tunnelBatch, 0);
    // The trailing slash of the web URL is dropped, so the stored value ends at the port.
    EXPECT_EQ(parsed->webAnimicon, QStringLiteral("http://anico.example:8080"));
    // Entries are split on commas with the spaces around each trimmed, so "b.example , c.example"
    // yields two clean names.
    EXPECT_EQ(parsed->portalMailDomains, (QStringList{"a.example", "b.example", "c.example"}));
    // Seven login domains are accepted, while a single one is refused in the bad-line cases.
    EXPECT_EQ(parsed->loginMailDomains,
              (QStringList{"d.example", "e.example", "f.example", "g.example", "h.example", "i.example", "j.example"}));
    EXPECT_EQ(parsed->signoutTimeout, 1.5);
    EXPECT_EQ(parsed->p2pTimeout, 2.5);
    EXPECT_EQ(parsed->p2pFloor, 1024);
    EXPECT_EQ(parsed->p2pRelayTimeout, 12.5);
    EXPECT_EQ(parsed->signinDispatchTimeout, 4.0);
    EXPECT_EQ(parsed->signinLoginTimeout, 6.5);
    EXPECT_EQ(parsed->signinListTimeout, 90.0);
    EXPECT_EQ(parsed->signinTotalTimeout, 600.0);
}

TEST(PLEndpoints, ParsesTheWebServers)
{
    const auto parsed = PLEndpoints::fromText("web.mail = http://mail.example:8080\n"
                                              "web.memo = http://memo.example\n"
                                              "web.mailupload = http://upload.example:47080/\n"
                                              "web.sister = http://sister.example\n"
                                              "web.sister.member = http://member.sister.example\n"
                                              "web.sister.help = http://help.sister.example:81\n");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->webMail, QStringLiteral("http://mail.example:8080"));
    EXPECT_EQ(parsed->webMemo, QStringLiteral("http://memo.example"));
    EXPECT_EQ(parsed->webMailUpload, QStringLiteral("http://upload.example:47080"));
    EXPECT_EQ(parsed->webSister, QStringLiteral("http://sister.example"));
    EXPECT_EQ(parsed->webSisterMember, QStringLiteral("http://member.sister.example"));
    EXPECT_EQ(parsed->webSisterHelp, QStringLiteral("http://help.sister.example:81"));
    EXPECT_FALSE(PLEndpoints::fromText("web.sister.help = help.sister.example\n").has_value());
    EXPECT_FALSE(PLEndpoints::fromText("web.mailupload = ftp://upload.example\n").has_value());
}

TEST(PLEndpoints, RefusesBadLinesSayingWhere)
{
    struct Case
    {
        const char *text;
        const char *error;
    };
    const Case cases[] = {
        {"dispatch.port = 0\n", "line 1: bad value"},
        {"dispatch.port = 65536\n", "line 1: bad value"},
        {"\nrelay.port1 = eighty\n", "line 2: bad value"},
        {"dispatch.hots = x\n", "line 1: unknown key"},
        {"just words\n", "line 1: expected key = value"},
        {"connect.timeout = -1\n", "line 1: bad value"},
        {"connect.timeout = 0\n", "line 1: bad value"},
        {"tunnel.attempts = 0\n", "line 1: bad value"},
        {"tunnel.host = \n", "line 1: bad value"},
        {"tunnel.host = a b\n", "line 1: bad value"},
        {"portal.maildomains = a.example, b.example\n", "line 1: bad value"},
        {"portal.maildomains = a.example, b.example, a.example\n", "line 1: bad value"},
        {"portal.maildomains = a.example, me@b.example, c.example\n", "line 1: bad value"},
        {"portal.maildomains = a.example,, c.example\n", "line 1: bad value"},
        {"login.maildomains = d.example\n", "line 1: bad value"},
        {"signout.timeout = 0\n", "line 1: bad value"},
        {"p2p.timeout = -3\n", "line 1: bad value"},
        {"p2p.floor = 0\n", "line 1: bad value"},
        {"p2p.floor = 1.5\n", "line 1: bad value"},
        {"p2p.floor = 16777217\n", "line 1: bad value"},
        {"tunnel.batch = -1\n", "line 1: bad value"},
        {"tunnel.batch = 16777217\n", "line 1: bad value"},
        {"tunnel.batch = 4k\n", "line 1: bad value"},
        {"p2p.relay.timeout = 0\n", "line 1: bad value"},
        {"signin.login.timeout = 0\n", "line 1: bad value"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        // On failure fromText returns an empty optional and writes the reason through the error
        // pointer; the check only compares the start of that reason.
        EXPECT_FALSE(PLEndpoints::fromText(c.text, &error).has_value());
        EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.error))) << error.toStdString();
    }
}

// configurationPath reads PARLEY_ENDPOINTS on each call, so setting and unsetting it within one
// test changes the result.
TEST(PLEndpoints, PathComesFromTheEnvironment)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("endpoints.conf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("dispatch.host = 127.0.0.1\ndispatch.port = 41000\n");
    file.close();
    // The variable is set to the temporary file, so configurationPath must return that exact path.
    qputenv("PARLEY_ENDPOINTS", path.toUtf8());
    EXPECT_EQ(PLEndpoints::configurationPath(), path);
    // fromFile reads the same key = value text as fromText, so the port written above comes back
    // as 41000.
    const auto loaded = PLEndpoints::fromFile(PLEndpoints::configurationPath());
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->dispatchPort, 41000);
    // The variable is cleared so later tests see the fallback path rather than a file in a removed
    // temporary directory.
    qunsetenv("PARLEY_ENDPOINTS");
    // Without the variable, the path only has to end in "/endpoints.conf"; its directory is not
    // fixed here.
    EXPECT_TRUE(PLEndpoints::configurationPath().endsWith(QStringLiteral("/endpoints.conf")));
    // A file that does not exist gives no value instead of the defaults.
    EXPECT_FALSE(PLEndpoints::fromFile(dir.filePath(QStringLiteral("missing.conf"))).has_value());
}
