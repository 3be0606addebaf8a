// The applications' style: a window with a menu bar is made without Qt loading
// the image plug-ins (each pulls in libraries of its own), and the menu bar's
// overflow icons it supplies look as the base style's do.
#include "KCApplicationStyle.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QStyleFactory>
#include <QStyleOption>

#include <memory>

#include <gtest/gtest.h>

namespace {

// Reads this process's own memory map and reports whether any mapped file path contains
// "/imageformats/", the directory Qt loads image-format plug-ins from. If the map cannot be
// opened, the result is false.
bool imagePlugInMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

class ApplicationStyle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Stores the style in use before install() replaces it. TearDown restores it by this name,
        // and the icon tests create a fresh instance of the same base style from it as the
        // reference.
        mPrevious = QApplication::style()->name();
        KCApplicationStyle::install();
    }
    void TearDown() override { QApplication::setStyle(mPrevious); }

    QString mPrevious;
};

} // namespace

TEST_F(ApplicationStyle, AWindowWithAMenuBarLoadsNoImagePlugIn)
{
    // A plug-in once mapped stays in the process, so the check below only means something in a
    // process that has not yet loaded one.
    if (imagePlugInMapped())
        GTEST_SKIP() << "an earlier test of this process loaded the image plug-ins (ctest runs each test alone)";
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("File"));
    // Showing the window polishes and lays out the menu bar, which is when the style is asked for
    // what the bar needs.
    window.show();
    EXPECT_FALSE(imagePlugInMapped());
}

TEST_F(ApplicationStyle, TheOverflowIconsAreTheBaseStylesPictures)
{
    // A separate instance of the base style, owned here, gives the pictures the installed style
    // must match.
    const std::unique_ptr<QStyle> base(QStyleFactory::create(mPrevious));
    ASSERT_NE(base, nullptr);
    struct Case {
        QStyle::StandardPixmap icon;
        Qt::LayoutDirection direction;
    };
    for (const Case &c : {Case{QStyle::SP_ToolBarHorizontalExtensionButton, Qt::LeftToRight},
                          Case{QStyle::SP_ToolBarHorizontalExtensionButton, Qt::RightToLeft},
                          Case{QStyle::SP_ToolBarVerticalExtensionButton, Qt::LeftToRight}}) {
        // Folds the icon and direction into one number so that a failing case in the loop can be
        // told apart.
        SCOPED_TRACE(int(c.icon) * 10 + int(c.direction));
        QStyleOption option;
        // The direction travels in the option, so the right-to-left horizontal case is asked for
        // separately from the left-to-right one.
        option.direction = c.direction;
        const QIcon ours = QApplication::style()->standardIcon(c.icon, &option);
        const QIcon theirs = base->standardIcon(c.icon, &option);
        ASSERT_FALSE(ours.isNull());
        ASSERT_EQ(ours.availableSizes(), theirs.availableSizes());
        // Both sides are converted to ARGB32 first, so only pixel values are compared, not the
        // image formats the two styles happen to produce.
        for (const QSize &size : theirs.availableSizes())
            EXPECT_EQ(ours.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32),
                      theirs.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32));
    }
}

TEST_F(ApplicationStyle, OtherIconsAreTheBaseStyles)
{
    const std::unique_ptr<QStyle> base(QStyleFactory::create(mPrevious));
    ASSERT_NE(base, nullptr);
    const QIcon ours = QApplication::style()->standardIcon(QStyle::SP_DialogOkButton);
    const QIcon theirs = base->standardIcon(QStyle::SP_DialogOkButton);
    // For icons other than the overflow ones, only the sizes offered are compared.
    EXPECT_EQ(ours.availableSizes(), theirs.availableSizes());
}
