#pragma once

// The face a line of text is drawn in, when the face comes from elsewhere (a
// peer names one with each line): used only when it can draw the text. A
// symbol font, or a face without the text's letters and digits, would make
// the line unreadable, so the line is drawn in `fallback` instead.

#include <QString>

// `face` when it is installed, is not a symbol font and has every letter and
// digit of `text`; otherwise `fallback`. Main thread only (it keeps the faces
// it has looked at).
QString KCReadableFace(const QString &face, const QString &text, const QString &fallback);
