#pragma once

// What a click on a transcript link opens. Web and mail links (http, https,
// mailto) go out as they are; a link without a scheme ("www.example.com")
// gets "http://" in front; a service link "bridge://CODE?REST" becomes the
// portal's bridge page with the code and REST as its return address, and
// with the user's web ticket only when REST is empty or a web address on the
// portal's own domain (a peer may write any return address). Every other
// scheme (javascript, file, data, ftp, ...) is refused, and so is a bridge
// link without a bridge page, or with a code that is not letters and digits.

#include <QString>

class TranscriptLinkResolver
{
public:
    // The address to open, or null when the link is refused.
    static QString resolve(const QString &href, const QString &bridgePageUrl, const QString &ticket,
                           const QString &portalDomain);

    // Whether a bridge link's return address may take the user's ticket:
    // none, or an http or https address whose host is the portal's domain or
    // one under it.
    static bool isPortalReturnAddress(const QString &returnAddress, const QString &portalDomain);

    // The scheme of a link in lower case ("http"), or null when it has none;
    // "host:port" is not a scheme.
    static QString schemeOf(const QString &href);
};
