#pragma once

// One row of the file transfer window: the file's icon, three lines (who,
// which file, how far), a progress bar that gives way to the completion date,
// and four image buttons (accept, mail, reject or cancel, open) whose presses
// go to the delegate with the row's file cookie. Laid out by
// TransferRowLayout; the buttons keep their distance from the right edge.
//
// Two phases: running (bar shown) and completed (bar hidden, date shown).
// endProgress(true) marks the row completed at once, runs the bar
// indeterminate and shows the date after a short delay; endProgress(false)
// shows it at once.
//
// A window may hold thousands of rows and show a handful: a row keeps what
// it shows and makes its controls only when it is first shown (or one is
// asked for).

#include "TransferButtonTable.h"

#include <QIcon>
#include <QPointer>
#include <QWidget>

class KCImageButton;
class QProgressBar;
class QTimer;

namespace parley {

class TransferProgressView;
class TransferTextLine;

class TransferProgressViewDelegate
{
public:
    virtual ~TransferProgressViewDelegate() = default;
    virtual void transferViewAccept(TransferProgressView *, const QString &) {}
    virtual void transferViewReject(TransferProgressView *, const QString &) {}
    virtual void transferViewOpen(TransferProgressView *, const QString &) {}
    virtual void transferViewMail(TransferProgressView *, const QString &) {}
};

class TransferProgressView : public QWidget
{
    Q_OBJECT
public:
    // The bar's run before the date shows, after endProgress(true).
    static constexpr int kCompletionDelayMs = 2000;
    // Tests shorten it.
    static void setCompletionDelay(int milliseconds);

    // `globalMode`: the account is in global mode (no mail button at all).
    explicit TransferProgressView(bool globalMode, QWidget *parent = nullptr);

    void setDelegate(TransferProgressViewDelegate *delegate) { mDelegate = delegate; }
    void setFileCookie(const QString &cookie) { mFileCookie = cookie; }
    const QString &fileCookie() const { return mFileCookie; }
    void setIconImage(const QIcon &icon);
    const QIcon &iconImage() const { return mIconImage; }
    // 0 receive, 1 send.
    void setTransferType(int type) { mTransferType = type; }
    int transferType() const { return mTransferType; }
    // Shows and enables the buttons of that type (TransferButtons); the
    // current type again, or a type outside the table, changes no button.
    void setTranferButtonType(int type);
    int buttonType() const { return mTransferButtonType; }

    void setIDText(const QString &text);
    void setFileText(const QString &text);
    void setTransferText(const QString &text);
    QString idText() const;
    QString fileText() const;
    QString transferText() const;
    QString dateText() const;

    void startProgressWithMax(double maximum);
    void setProgress(double value);
    double progress() const { return mProgress; }
    // The bar shows (the row has not shown its date yet).
    bool isProgressVisible() const;
    bool isProgressIndeterminate() const;
    void endProgress(bool animate);
    // Hides the bar and shows the completion date.
    void completed();
    // Hides the bar of a row that ends without finishing (cancelled, refused,
    // failed, gone to mail): it shows no completion date.
    void stopProgress();
    bool isCompleted() const { return mIsCompleted; }
    bool isDateShown() const;

    void setSelectedView(bool selected);
    bool isSelectedView() const { return mIsSelected; }

    // The controls (made on the first call), for tests and the accessibility tree.
    KCImageButton *acceptButton() const { return controls(), mAcceptButton; }
    KCImageButton *rejectButton() const { return controls(), mRejectButton; }
    KCImageButton *openButton() const { return controls(), mOpenButton; }
    // Null in global mode.
    KCImageButton *mailButton() const { return controls(), mMailButton; }
    QProgressBar *indicator() const { return controls(), mIndicator; }
    TransferTextLine *idLine() const { return controls(), mTextIDInfo; }
    TransferTextLine *fileLine() const { return controls(), mTextFileInfo; }
    TransferTextLine *transferLine() const { return controls(), mTextTransferInfo; }
    TransferTextLine *dateLine() const { return controls(), mTextDateInfo; }
    // Whether the controls exist yet.
    bool hasControls() const { return mIndicator; }
    // How many rows of the process have made their controls.
    static qint64 controlsMade();

    QSize sizeHint() const override;
    void setVisible(bool visible) override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Makes the controls, with what the row shows so far, the first time.
    void controls() const;
    void makeControls();
    void layoutControls();
    void restyle();
    void applyButtons();
    void applyIndicator();

    TransferProgressViewDelegate *mDelegate = nullptr; // not owned
    QIcon mIconImage;
    bool mGlobalMode;
    // Null until the controls are made.
    QProgressBar *mIndicator = nullptr;
    KCImageButton *mOpenButton = nullptr;
    KCImageButton *mAcceptButton = nullptr;
    KCImageButton *mRejectButton = nullptr;
    KCImageButton *mMailButton = nullptr;
    TransferTextLine *mTextIDInfo = nullptr;
    TransferTextLine *mTextFileInfo = nullptr;
    TransferTextLine *mTextTransferInfo = nullptr;
    TransferTextLine *mTextDateInfo = nullptr;
    QTimer *mCompletionTimer = nullptr;
    // What the row shows, whether or not its controls exist.
    QString mIDText;
    QString mFileText;
    QString mTransferText;
    QString mDateText;
    int mIndicatorMaximum = 100; // 0: indeterminate
    bool mDateShown = false;
    bool mIndicatorShown = true;
    // The buttons of the last type that applied; until then every one shows.
    std::optional<TransferButtons> mButtons;
    QString mFileCookie;
    int mTransferType = 0;
    int mTransferButtonType = 0;
    double mProgress = 0;
    bool mIsSelected = false;
    bool mIsCompleted = false;
};

} // namespace parley
