#pragma once

// A file name that came from a peer is hostile input: it must name one plain
// entry of the download folder and nothing else.

#include <QString>

namespace parley::PLPeerFileName {

inline constexpr int kMaxBytes = 255;

// False for an empty name, "." or "..", a name holding "/", "\\", NUL or a
// control character, or one longer than 255 bytes in UTF-8.
bool isAcceptable(const QString &name);

// The name with every character that shows as nothing, as a blank it is
// not, or as a dot it is not replaced by "_", so that it reads as what it
// is: format characters (bidirectional overrides and marks, zero-width
// joiners), every default-ignorable character (variation selectors, the
// combining grapheme joiner, the Hangul, Mongolian and Khmer fillers), the
// braille blank, line and paragraph separators, noncharacters, look-alikes
// of the full stop, and each blank of a run of two or more (a run could
// push the true extension out of sight), invisible characters between the
// blanks of a run not counting.
QString visibleName(const QString &name);

// The name an acceptable offered name is saved under: its visibleName(),
// with a leading dot as "_." (no hidden start-up files, and never the
// downloads' own temporary names, which start with a dot). Answers at most
// kMaxBytes bytes, keeping the extension.
QString savedName(const QString &name);

// An offered name as the windows show it: its visibleName() on one line,
// isolated from the text around it.
QString shownName(const QString &name);

// `text` cut at a character boundary to at most `maxBytes` bytes of UTF-8.
QString truncatedToBytes(const QString &text, int maxBytes);

// "archive.tar.gz" is the stem "archive" and the extension ".tar.gz"; the
// dots and underscores a name begins with belong to the stem ("_.bashrc").
struct Parts
{
    QString stem;
    QString extension;
};
Parts split(const QString &name);
// stem + middle + extension in at most `maxBytes` bytes: the stem is
// shortened first. An extension that leaves the stem no room (one character
// of it stays) gives way to its last part (".gz" of ".tar.gz"), and a last
// part still too long loses its beginning, never its end.
QString fitted(const Parts &parts, const QString &middle, int maxBytes);

} // namespace parley::PLPeerFileName
