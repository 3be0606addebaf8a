/*
 * A dialog that picks the chat input's face and size. The constructor builds a face list, a size
 * field and a sample label, then seeds them from the given font. Every change to either field
 * redraws the sample in the font being chosen. On OK the dialog emits fontSelected with
 * currentFont(), which carries only a family and a point size.
 */
#include "ChatFontPanel.h"

#include "Utils/KCUtilities.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFontInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace parley {

namespace {

using parley::localized::text;

// Both scripts a chat is typed in, and digits.
const char16_t kSample[] = u"AaBbYyZz 가나다라마 0123";

// The size field's bounds in points, applied with one decimal place and a step of one point.
constexpr double kSmallest = 6;
constexpr double kLargest = 72;

} // namespace

ChatFontPanel::ChatFontPanel(const QFont &current, QWidget *parent)
    : QDialog(parent), mFaces(new QFontComboBox(this)), mSize(new QDoubleSpinBox(this)), mSample(new QLabel(this))
{
    setWindowTitle(text("FontPanelTitle"));
    // Setting the range also clamps the field's starting value of zero up to kSmallest, so a font
    // with no point size still leaves a size in range.
    mSize->setRange(kSmallest, kLargest);
    mSize->setDecimals(1);
    mSize->setSingleStep(1);
    mSample->setText(QString::fromUtf16(kSample));
    mSample->setMinimumHeight(48);
    mSample->setAlignment(Qt::AlignCenter);
    mSample->setFrameShape(QFrame::StyledPanel);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(text("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(text("Cancel"));

    auto *fields = new QFormLayout;
    fields->addRow(text("FontPanelFace"), mFaces);
    fields->addRow(text("FontPanelSize"), mSize);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(mSample);
    layout->addWidget(buttons);
    // Room for a long face name.
    setMinimumWidth(320);

    // Seeding happens before the connections, so filling the fields adds no sample redraws beyond
    // the one setCurrentFont makes itself.
    setCurrentFont(current);
    connect(mFaces, &QFontComboBox::currentFontChanged, this, &ChatFontPanel::showSample);
    connect(mSize, &QDoubleSpinBox::valueChanged, this, &ChatFontPanel::showSample);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // This is reached only through OK, because accept() emits accepted and reject() does not.
    // Cancel therefore never reports a font.
    connect(this, &QDialog::accepted, this, [this] { emit fontSelected(currentFont()); });
}

QFont ChatFontPanel::currentFont() const
{
    // The font is built from the family name alone, so any weight or slant the list's font carries
    // is dropped.
    QFont font(mFaces->currentFont().family());
    font.setPointSizeF(mSize->value());
    return font;
}

void ChatFontPanel::setCurrentFont(const QFont &font)
{
    // The face the font is drawn in, which is what the list names (a family
    // the desktop does not have is drawn in another).
    mFaces->setCurrentFont(QFont(QFontInfo(font).family()));
    // A font sized in pixels reports a point size of -1. In that case the field keeps its current
    // value instead of taking an out-of-range size.
    if (font.pointSizeF() > 0)
        mSize->setValue(font.pointSizeF());
    showSample();
}

void ChatFontPanel::showSample() { mSample->setFont(currentFont()); }

} // namespace parley
