#pragma once

// How a peer's text is shown inside our own: a name or a line whose
// direction marks (U+202E and the like) or right-to-left letters could
// reorder the text around it is set in an isolate of its own, and line and
// paragraph separators, which would break a row or start a paragraph of the
// peer's making, become blanks.

#include <QString>
#include <QStringView>

namespace parley::PLPeerText {

// Whether the text holds direction marks, embeddings, overrides, isolates
// or right-to-left characters: text whose direction can reach beyond it.
bool hasDirectionality(QStringView text);

// The text between FIRST STRONG ISOLATE and POP DIRECTIONAL ISOLATE when it
// has directionality (else unchanged); a closing isolate mark of the text's
// own that has no opening one in it is dropped, so that it cannot end the
// isolate early, and an isolate the text opens without closing is closed, so
// that ours does not run on over the text after it.
QString isolated(const QString &text);

// U+2028 and U+2029 as blanks; other line ends stay (a line's own breaks).
QString separatorsAsBlanks(const QString &text);

// Every line end (CR, LF, VT, FF, NEL, U+2028, U+2029) as a blank.
QString oneLine(const QString &text);

// A name as shown in a row or inside one of our sentences: one line, isolated.
QString shownName(const QString &name);

} // namespace parley::PLPeerText
