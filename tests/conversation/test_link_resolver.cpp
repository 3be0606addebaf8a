// What a click on a transcript link asks the owner to open.
#include "TestSupport.h"
#include "TranscriptLinkResolver.h"

#include <gtest/gtest.h>

TEST(TranscriptLinkResolver, PassesWebAndMailLinksAndRefusesOtherSchemes)
{
    // These values reappear in the expected strings; "&" and "#" in a return address reach the
    // bridge page as %26 and %23, and a backslash as %5C, so r_url stays one parameter.
    const QString bridge = QStringLiteral("http://portal.test/bridge.html");
    const QString ticket = QStringLiteral("TICKET1");
    struct Case
    {
        const char *href;
        const char *opened; // null: refused
    } const cases[] = {
        {"http://example.com/a?b=c", "http://example.com/a?b=c"},
        {"https://example.com/", "https://example.com/"},
        {"HTTPS://Example.com/", "HTTPS://Example.com/"},
        {"mailto:kim@example.com", "mailto:kim@example.com"},
        {"www.example.com", "http://www.example.com"},
        {"www.example.com:8080/x", "http://www.example.com:8080/x"},
        {"example.com/http://x", "http://example.com/http://x"},
        {"bridge://G125?http://mail.portal.test/", "http://portal.test/bridge.html?t=TICKET1&code=G125&r_url=http://mail.portal.test/"},
        {"bridge://G125?https://PORTAL.test/box?a=1", "http://portal.test/bridge.html?t=TICKET1&code=G125&r_url=https://PORTAL.test/box?a=1"},
        {"bridge://G125?", "http://portal.test/bridge.html?t=TICKET1&code=G125&r_url="},
        // A return address of a peer's choosing gets no ticket.
        {"bridge://G125?http://mail.com/", "http://portal.test/bridge.html?code=G125&r_url=http://mail.com/"},
        {"bridge://help?faq", "http://portal.test/bridge.html?code=help&r_url=faq"},
        {"bridge://G125?http://portal.test@evil.test/", "http://portal.test/bridge.html?code=G125&r_url=http://portal.test@evil.test/"},
        {"bridge://G125?http://evilportal.test/", "http://portal.test/bridge.html?code=G125&r_url=http://evilportal.test/"},
        {"bridge://G125?http://evil.test\\@portal.test/", "http://portal.test/bridge.html?code=G125&r_url=http://evil.test%5C@portal.test/"},
        {"bridge://G125?//portal.test/", "http://portal.test/bridge.html?code=G125&r_url=//portal.test/"},
        // Nor one that would add parameters of its own.
        {"bridge://G125?http://portal.test/?a=1&r_url=http://evil.test/#x",
         "http://portal.test/bridge.html?t=TICKET1&code=G125&r_url=http://portal.test/?a=1%26r_url=http://evil.test/%23x"},
        {"bridge://G1&x=1?r", nullptr},
        {"bridge://G125", nullptr},
        {"javascript:alert(1)", nullptr},
        {"JavaScript:alert(1)", nullptr},
        {"file:///etc/passwd", nullptr},
        {"data:text/html,x", nullptr},
        {"ftp://files.test/", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.href);
        // The last argument is the host a return address must have to carry the ticket.
        const QString opened =
            TranscriptLinkResolver::resolve(QLatin1String(c.href), bridge, ticket, QStringLiteral("portal.test"));
        // A refusal must be a null QString, not merely an empty one, which is why the check uses
        // isNull.
        if (c.opened)
            EXPECT_EQ(opened, QLatin1String(c.opened));
        else
            EXPECT_TRUE(opened.isNull()) << opened.toStdString();
    }
}

TEST(TranscriptLinkResolver, RefusesServiceLinksWithoutABridgePage)
{
    // With an empty bridge page a bridge link is refused even though a ticket and a host are
    // given.
    EXPECT_TRUE(TranscriptLinkResolver::resolve(QStringLiteral("bridge://G125?r_url=x"), QString(), QStringLiteral("T"),
                                                QStringLiteral("portal.test"))
                    .isNull());
}
