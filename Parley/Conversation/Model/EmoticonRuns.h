#pragma once

// Emoticon pictures put into a line's runs of text, the one way both the
// transcript's HTML and its direct writer do it, so that the two give the
// same line: token by token in the lookup's order, a token's picture looked
// up at its first hit, a picture never searched again, and a token without
// a picture left as text.

#include "EmoticonLookup.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// `searchable(run)`: whether a run is text to search (not a picture or
// markup); `pictureText(path)`: a token's picture as its runs carry it,
// made once per token; `piece(run, text)`: a run of part of a run's text;
// `picture(run, pictureText)`: the picture's run in a token's place.
// Answers whether any picture went in.
template <typename Run, typename Searchable, typename PictureText, typename Piece, typename Picture>
bool putEmoticonPictures(std::vector<Run> &runs, const QStringList &tokens, const EmoticonLookup &lookup,
                         Searchable searchable, PictureText pictureText, Piece piece, Picture picture)
{
    bool changed = false;
    for (const QString &token : tokens) {
        if (token.isEmpty())
            continue;
        QString shown;
        bool looked = false;
        std::vector<Run> next;
        next.reserve(runs.size());
        for (Run &run : runs) {
            qsizetype hit = searchable(run) ? run.text.indexOf(token) : -1;
            if (hit >= 0 && !looked) {
                looked = true;
                const QString path = lookup.imagePathForToken(token);
                if (!path.isEmpty())
                    shown = pictureText(path);
            }
            if (hit < 0 || shown.isEmpty()) {
                next.push_back(std::move(run));
                continue;
            }
            qsizetype from = 0;
            for (; hit >= 0; hit = run.text.indexOf(token, from)) {
                if (hit > from)
                    next.push_back(piece(run, run.text.mid(from, hit - from)));
                next.push_back(picture(run, shown));
                from = hit + token.size();
            }
            if (from < run.text.size())
                next.push_back(piece(run, run.text.mid(from)));
            changed = true;
        }
        runs = std::move(next);
    }
    return changed;
}
