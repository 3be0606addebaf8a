/*
 * Computes a transfer row's fonts, line heights and control rectangles from its width. Each line
 * is measured against sample text, so tall glyphs fit. frames stacks the lines downward from the
 * top margin and centres the buttons on the resulting height; rowHeight caches that height at the
 * default width.
 */
#include "TransferRowLayout.h"

#include "KCDefaultFont.h"

#include <QFont>
#include <QFontMetrics>

#include <algorithm>

namespace parley {

namespace {

constexpr int kTopMargin = 3;
constexpr int kBottomMargin = 4;
constexpr int kGap = 2;
constexpr int kButtonSide = 16;

// What a row's lines hold, in both languages: tall Hangul syllables, Latin
// capitals and descenders.
const char16_t *const kSamples[] = {u"보낸 사람: 김민지 (1228KB/1228KB)", u"Received from Kim (Jpgy 1228KB)"};

} // namespace

QFont TransferRowLayout::nameFont() { return GetDefaultFontOfSize(10); }

QFont TransferRowLayout::detailFont() { return GetDefaultFontOfSize(9); }

int TransferRowLayout::lineHeight(const QFont &font)
{
    const QFontMetrics metrics(font);
    int height = metrics.height();
    for (const char16_t *sample : kSamples)
        height = std::max(height, metrics.boundingRect(QString::fromUtf16(sample)).height());
    return height;
}

int TransferRowLayout::rowHeight()
{
    // Fonts are settled once the application runs: measured once.
    static const int height = frames(kDefaultWidth).transferText.bottom() + 1 + kBottomMargin;
    return height;
}

TransferRowFrames TransferRowLayout::frames(int w)
{
    // Measured on the first call and kept for the rest of the process.
    static const int name = lineHeight(nameFont());
    static const int detail = lineHeight(detailFont());
    // The bar and the date share one slot, as tall as the larger of the bar and a detail line; the
    // bar is centred in it.
    const int slot = std::max(kBarHeight, detail);
    TransferRowFrames f;
    int y = kTopMargin;
    f.idText = QRect(40, y, w - 155, name);
    y += name;
    f.fileText = QRect(40, y, w - 155, name);
    y += name + kGap;
    f.dateText = QRect(40, y, w - 155, slot);
    f.indicator = QRect(40, y + (slot - kBarHeight) / 2, w - 155, kBarHeight);
    y += slot + kGap;
    f.transferText = QRect(40, y, w - 120, detail);
    const int height = y + detail + kBottomMargin;
    // This height equals rowHeight at any width, so the buttons sit centred on the row.
    const int buttonTop = (height - kButtonSide) / 2;
    f.accept = QRect(w - 77, buttonTop, kButtonSide, kButtonSide);
    f.mail = QRect(w - 58, buttonTop, kButtonSide, kButtonSide);
    f.reject = QRect(w - 39, buttonTop, kButtonSide, kButtonSide);
    f.open = QRect(w - 20, buttonTop, kButtonSide, kButtonSide);
    return f;
}

} // namespace parley
