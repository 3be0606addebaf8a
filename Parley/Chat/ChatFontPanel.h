#pragma once

// Format > Font... of the chat window: the input's face and size, the two
// things a chat keeps (its lines carry no style of their own), so no style,
// underline or strikeout is offered only to be dropped. It opens on the
// face the input is drawn in and the input's size.

#include <QDialog>
#include <QFont>

class QDoubleSpinBox;
class QFontComboBox;
class QLabel;

namespace parley {

class ChatFontPanel : public QDialog
{
    Q_OBJECT
public:
    ChatFontPanel(const QFont &current, QWidget *parent = nullptr);

    // The face and size chosen (a font with no style of its own).
    QFont currentFont() const;
    void setCurrentFont(const QFont &font);

    QFontComboBox *faceList() const { return mFaces; }
    QDoubleSpinBox *sizeField() const { return mSize; }

signals:
    // Accepted with this face and size.
    void fontSelected(const QFont &font);

private:
    void showSample();

    QFontComboBox *mFaces;
    QDoubleSpinBox *mSize;
    QLabel *mSample;
};

} // namespace parley
