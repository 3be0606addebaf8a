// One transfer row: its buttons by type, its layout at two widths, its
// selected look, and its two ways of finishing.

#include "TransferTestSupport.h"

#include "KCImageButton.h"
#include "TestSupport.h"
#include "Transfer/TransferButtonTable.h"
#include "Transfer/TransferRowLayout.h"
#include "Transfer/TransferTextLine.h"

#include <QFontMetrics>
#include <QProgressBar>

#include <cstdlib>

namespace transfer::test {
namespace {

struct Shown {
    int accept, reject, open, mail; // 0 hidden, 1 shown, 2 shown but disabled
};

int state(const KCImageButton *button)
{
    if (!button || button->isHidden())
        return 0;
    return button->isEnabled() ? 1 : 2;
}

TEST(TransferRowTest, ButtonsFollowTheTypeTable)
{
    TransferWorld world;
    const Shown table[] = {
        {0, 0, 0, 0}, {1, 1, 2, 1}, {0, 1, 2, 0}, {0, 1, 1, 1}, {0, 1, 1, 0}, {1, 1, 0, 2}, {0, 0, 1, 0},
    };
    for (int type = 0; type < 7; ++type) {
        SCOPED_TRACE(type);
        TransferProgressView row(false);
        row.setTranferButtonType(type == 0 ? 6 : 0); // from another type, so that this one applies
        row.setTranferButtonType(type);
        EXPECT_EQ(row.buttonType(), type);
        EXPECT_EQ(state(row.acceptButton()), table[type].accept);
        EXPECT_EQ(state(row.rejectButton()), table[type].reject);
        EXPECT_EQ(state(row.openButton()), table[type].open);
        EXPECT_EQ(state(row.mailButton()), table[type].mail);
        EXPECT_EQ(TransferButtons::forType(type).has_value(), true);
    }
    EXPECT_FALSE(TransferButtons::forType(7));
    EXPECT_FALSE(TransferButtons::forType(-1));

    // A new row shows all four until its first type; type 7 is stored but
    // changes no button; the same type again changes nothing.
    TransferProgressView row(false);
    EXPECT_EQ(state(row.acceptButton()) + state(row.rejectButton()) + state(row.openButton()) + state(row.mailButton()),
              4);
    row.setTranferButtonType(2);
    row.rejectButton()->setEnabled(false); // changed behind its back
    row.setTranferButtonType(2);
    EXPECT_FALSE(row.rejectButton()->isEnabled());
    row.setTranferButtonType(7);
    EXPECT_EQ(row.buttonType(), 7);
    EXPECT_EQ(state(row.acceptButton()), 0);
    EXPECT_EQ(state(row.openButton()), 2);
}

TEST(TransferRowTest, GlobalModeHasNoMailButtonForAnyType)
{
    TransferWorld world;
    TransferProgressView row(true);
    EXPECT_EQ(row.mailButton(), nullptr);
    for (int type : {1, 3, 5}) {
        row.setTranferButtonType(type);
        for (const QObject *child : row.children()) {
            if (auto *button = qobject_cast<const KCImageButton *>(child)) {
                EXPECT_NE(button->toolTip(), KCLocalizedString(QStringLiteral("ToolTipMail")));
            }
        }
    }
}

// Across, the classic measures at 400 and 500 points; down, every line as
// tall as its font needs for Korean and Latin text, none over another or
// over the bar (the status line sat partly under the bar), and a margin
// below the last line inside the row, so that a selected row's highlight
// and the list's last row hold it whole.
TEST(TransferRowTest, EveryLineHasItsRoomInTheRowInBothLanguages)
{
    TransferWorld world;
    const int row = TransferRowLayout::rowHeight();
    const auto needs = [](const QFont &font) {
        const QFontMetrics metrics(font);
        int height = metrics.height();
        for (const QString &text : {QStringLiteral("보낸 사람: 김민지 (1228KB/1228KB)"),
                                    QStringLiteral("Received from Kim (Jpgy 1228KB)")})
            height = std::max(height, metrics.boundingRect(text).height());
        return height;
    };
    const int name = needs(TransferRowLayout::nameFont());
    const int detail = needs(TransferRowLayout::detailFont());
    for (const int w : {400, 500}) {
        SCOPED_TRACE(w);
        const TransferRowFrames f = TransferRowLayout::frames(w);
        // Across.
        for (const QRect &r : {f.idText, f.fileText, f.indicator, f.dateText})
            EXPECT_EQ(std::pair(r.x(), r.width()), std::pair(40, w - 155));
        EXPECT_EQ(std::pair(f.transferText.x(), f.transferText.width()), std::pair(40, w - 120));
        EXPECT_EQ(f.accept.x(), w - 77);
        EXPECT_EQ(f.mail.x(), w - 58);
        EXPECT_EQ(f.reject.x(), w - 39);
        EXPECT_EQ(f.open.x(), w - 20);
        // Down: room for each line, in order, apart.
        EXPECT_GE(f.idText.height(), name);
        EXPECT_GE(f.fileText.height(), name);
        EXPECT_GE(f.dateText.height(), detail);
        EXPECT_GE(f.transferText.height(), detail);
        EXPECT_GE(f.idText.top(), 1);
        EXPECT_LT(f.idText.bottom(), f.fileText.top());
        EXPECT_LT(f.fileText.bottom(), f.indicator.top());
        EXPECT_LT(f.indicator.bottom(), f.transferText.top()) << "the status line under the bar";
        EXPECT_LT(f.dateText.bottom(), f.transferText.top());
        EXPECT_TRUE(f.dateText.contains(f.indicator)) << "the date takes the bar's place";
        EXPECT_LE(f.transferText.bottom(), row - 3) << "no room below the last line";
        for (const QRect &button : {f.accept, f.mail, f.reject, f.open}) {
            EXPECT_EQ(button.size(), QSize(16, 16));
            EXPECT_LE(std::abs(button.center().y() - row / 2), 1) << "centred on the row";
        }
    }

    TransferProgressView view(false);
    view.show();
    view.resize(400, row);
    const TransferRowFrames narrow = TransferRowLayout::frames(400);
    EXPECT_EQ(view.idLine()->geometry(), narrow.idText);
    EXPECT_EQ(view.transferLine()->geometry(), narrow.transferText);
    EXPECT_EQ(view.indicator()->geometry(), narrow.indicator);
    EXPECT_EQ(view.openButton()->geometry(), narrow.open);
    EXPECT_EQ(view.sizeHint().height(), row);
    view.resize(500, row);
    EXPECT_EQ(view.transferLine()->width(), 380);
    EXPECT_EQ(view.indicator()->width(), 345);
    EXPECT_EQ(view.fileLine()->width(), 345);
    EXPECT_EQ(view.acceptButton()->x(), 423);
    EXPECT_EQ(view.openButton()->x(), 480);
}

// A finished row says so once: its transfer line says done (with the size),
// its date line when, without the same word again.
TEST(TransferRowTest, AFinishedRowSaysDoneOnceInEachLanguage)
{
    TransferWorld world;
    for (const char *language : {"ko", "en"}) {
        SCOPED_TRACE(language);
        UserDefaults::standardUserDefaults().setObject(QStringList{QLatin1String(language)},
                                                       QLatin1String(kAppleLanguagesKey));
        TransferProgressView row(false);
        row.endProgress(false);
        ASSERT_TRUE(row.isDateShown());
        const QString done = KCLocalizedString(QStringLiteral("FileCompleted"));
        ASSERT_FALSE(done.isEmpty());
        EXPECT_FALSE(row.dateText().contains(done)) << row.dateText().toStdString();
    }
}

TEST(TransferRowTest, SelectionTurnsEveryTextWhiteAndBack)
{
    TransferWorld world;
    TransferProgressView row(false);
    row.setIDText("From: Kim");
    row.setFileText("File: a.txt");
    row.setTransferText("Waiting (1KB)");
    row.setSelectedView(true);
    for (const TransferTextLine *line : {row.idLine(), row.fileLine(), row.transferLine(), row.dateLine()})
        EXPECT_EQ(line->color(), QColor(Qt::white));
    row.setSelectedView(false);
    EXPECT_EQ(row.idLine()->color(), QColor(Qt::black));
    EXPECT_EQ(row.fileLine()->color(), QColor(Qt::black));
    EXPECT_EQ(row.transferLine()->color(), QColor(Qt::darkGray));
    EXPECT_EQ(row.dateLine()->color(), QColor(Qt::darkGray));
    EXPECT_EQ(row.idText(), QStringLiteral("From: Kim"));
}

TEST(TransferRowTest, FinishingShowsTheDateAtOnceOrAfterTheBarsRun)
{
    TransferWorld world;
    TransferProgressView::setCompletionDelay(60 * 1000); // never within the test
    TransferProgressView row(false);
    row.startProgressWithMax(100);
    row.setProgress(40);
    row.endProgress(true);
    EXPECT_TRUE(row.isCompleted());
    EXPECT_TRUE(row.isProgressIndeterminate());
    EXPECT_FALSE(row.isDateShown());
    // A cancel meanwhile shows the date at once.
    row.endProgress(false);
    EXPECT_TRUE(row.isDateShown());
    EXPECT_FALSE(row.isProgressVisible());
    EXPECT_TRUE(row.dateText().startsWith(QStringLiteral("Finished ")));

    TransferProgressView::setCompletionDelay(0);
    TransferProgressView later(false);
    later.endProgress(true);
    EXPECT_FALSE(later.isDateShown());
    EXPECT_TRUE(parley::test::waitUntil([&] { return later.isDateShown(); }, 5000));
}

TEST(TransferRowTest, AButtonPressReachesTheDelegateWithTheCookieOnlyWhenThereIsOne)
{
    TransferWorld world;
    struct Recorder : TransferProgressViewDelegate {
        void transferViewAccept(TransferProgressView *, const QString &c) override { calls << "accept " + c; }
        void transferViewMail(TransferProgressView *, const QString &c) override { calls << "mail " + c; }
        QStringList calls;
    } recorder;
    TransferProgressView row(false);
    row.setFileCookie("c1");
    row.acceptButton()->click(); // no delegate yet
    row.setDelegate(&recorder);
    row.acceptButton()->click();
    row.mailButton()->click();
    row.openButton()->click(); // the delegate lacks it
    EXPECT_EQ(recorder.calls, (QStringList{"accept c1", "mail c1"}));
}

} // namespace
} // namespace transfer::test
