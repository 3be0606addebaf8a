/*
 * A frameless popup palette of animicons: a left strip of category tabs and, beside it, a grid
 * showing the items of the chosen category. defaultController() builds one instance and builds a
 * new one only after that one is destroyed. The tabs are rebuilt from AnimiconManager's catalogue
 * at construction and at each catalogue update. windowDidLoad() asks for the catalogue and, once
 * it has a category, points the grid at the first one; until then the catalogue signal retries it.
 * showAnimiconPalette() stores the delegate that receives a chosen animicon, and choosing one
 * forwards it and closes the palette.
 */
#include "AnimiconController.h"

#include "AnimiconManager.h"
#include "AnimiconPaletteLayout.h"
#include "KCPaletteChrome.h"
#include "KCPaletteTabButton.h"
#include "Utils/KCUtilities.h"
#include "WebWindowController.h"

#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

namespace {

constexpr int kBoxWidth = 60;
constexpr int kBoxHeight = 227;
constexpr int kAnimiconGridWidth = 210;
constexpr int kAnimiconTitleHeight = 22;

// Image names for the selected and unselected tab; the selected tab is also the checked one.
const char kAnimiconTabOn[] = "tab_on_animicon";
const char kAnimiconTabOff[] = "tab_off_animicon";
// The user's own animicons have no tab.
const char kMyAnimiconID[] = "myanico";

} // namespace

AnimiconController *AnimiconController::defaultController()
{
    // QPointer turns null when the palette is deleted, so the next call builds a fresh palette
    // instead of returning a dangling pointer.
    static QPointer<AnimiconController> palette;
    if (!palette)
        palette = new AnimiconController;
    return palette;
}

AnimiconController::AnimiconController() : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint)
{
    // 60 + 210 = 270 wide (tab strip beside grid) and 22 + 227 = 249 high (title above both).
    setFixedSize(kBoxWidth + kAnimiconGridWidth, kAnimiconTitleHeight + kBoxHeight);
    setAutoFillBackground(true);

    mTitleField = KCAddPaletteTitle(this, QStringLiteral("AnimiconTitle"), width() - 40, kAnimiconTitleHeight);

    auto *closeButton = KCAddPaletteButton(this, QStringLiteral("\u2715"), QStringLiteral("PaletteClose"), 22);
    connect(closeButton, &QToolButton::clicked, this, &AnimiconController::closeAction);

    mBox = new QWidget(this);
    mBox->setGeometry(0, kAnimiconTitleHeight, kBoxWidth, kBoxHeight);
    mAnimiconView = new KCAnimiconPaletteView(this);
    mAnimiconView->setGeometry(kBoxWidth, kAnimiconTitleHeight, kAnimiconGridWidth, kBoxHeight);

    // A catalogue that arrives while the palette is open fills it.
    connect(&AnimiconManager::sharedManager(), &AnimiconManager::catalogueUpdated, this, [this] {
        // Only a palette whose first load was put off by an empty catalogue finishes loading here;
        // a loaded one just gets fresh tabs.
        reloadAnimiconCategories();
        if (!mIsWindowLoaded)
            windowDidLoad();
    });
    reloadAnimiconCategories();
}

AnimiconController::~AnimiconController() = default;

QRect AnimiconController::frameForPoint(const QPoint &point, const QSize &size)
{
    return KCPaletteFrame(point, size, KCFreeAreaAt(point));
}

void AnimiconController::reloadAnimiconCategories()
{
    // The old buttons are deleted first, so repeated catalogue updates never stack tabs.
    for (KCPaletteTabButton *tab : mTabArray)
        delete tab;
    mTabArray.clear();
    const AnimiconManager &manager = AnimiconManager::sharedManager();
    QList<bool> visible;
    for (int i = 0; i < manager.categoryCount(); ++i) {
        const AnimiconCategory *category = manager.categoryWithIndex(i);
        // A category gets a tab only when it is not the user's own, is marked shown and is not an
        // ad.
        visible.push_back(category->categoryID() != QLatin1String(kMyAnimiconID) && category->isShow()
                          && !category->isAd());
    }
    // Indexed by catalogue category index, with null where a category has no tab, so clicks and
    // highlighting use catalogue indices directly.
    mTabArray = QList<KCPaletteTabButton *>(visible.size(), nullptr);
    for (const AnimiconPaletteLayout::Tab &tab : AnimiconPaletteLayout::tabs(visible)) {
        auto *button = new KCPaletteTabButton(manager.categoryWithIndex(tab.categoryIndex)->title(), mBox);
        // The layout's frame is converted into the tab strip's widget coordinates, which depend on
        // the strip's 227 height.
        button->setGeometry(AnimiconPaletteLayout::toWidget(tab.frame, kBoxHeight));
        button->setImageName(QLatin1String(tab.selected ? kAnimiconTabOn : kAnimiconTabOff));
        button->setChecked(tab.selected);
        const int index = tab.categoryIndex;
        connect(button, &KCPaletteTabButton::clicked, this, [this, index] { animiconCategoryAction(index); });
        button->show();
        mTabArray[index] = button;
    }
}

void AnimiconController::animiconCategoryAction(int categoryIndex)
{
    // Null entries are the categories without a tab.
    for (qsizetype i = 0; i < mTabArray.size(); ++i) {
        if (!mTabArray[i])
            continue;
        mTabArray[i]->setImageName(QLatin1String(i == categoryIndex ? kAnimiconTabOn : kAnimiconTabOff));
        mTabArray[i]->setChecked(i == categoryIndex);
    }
    mAnimiconView->setCategory(AnimiconManager::sharedManager().categoryWithIndex(categoryIndex));
    mAnimiconView->updateView();
}

void AnimiconController::windowDidLoad()
{
    AnimiconManager &manager = AnimiconManager::sharedManager();
    // The catalogue is asked for on every attempt; with no categories yet the palette stays
    // unloaded, and the catalogue's arrival calls back here.
    manager.updateAnimicon();
    if (manager.categoryCount() == 0)
        return; // asked for; the catalogue's arrival comes back here
    mAnimiconView->setDelegate(this);
    mAnimiconView->setCategory(manager.categoryWithIndex(0));
    mAnimiconView->updateView();
    mIsWindowLoaded = true;
}

void AnimiconController::showAnimiconPalette(const QPoint &point, AnimiconPaletteDelegate *delegate)
{
    mDelegate = delegate;
    // Placed at `point` within the free area found there, keeping its fixed size.
    setGeometry(frameForPoint(point, size()));
    if (!mIsWindowLoaded)
        windowDidLoad();
    show();
    raise();
    activateWindow();
    mAnimiconView->setFocus();
}

WebWindowController *AnimiconController::playAnimicon(const QString &animiconUrl, QWidget *window)
{
    // A palette that never loaded asks for the catalogue before the play window opens.
    if (!mIsWindowLoaded)
        AnimiconManager::sharedManager().updateAnimicon();
    return WebWindowController::showAnimicon(animiconUrl, window);
}

void AnimiconController::animiconPaletteViewDidSelectAnimicon(KCAnimiconPaletteView *view, const QString &animiconUrl,
                                                              const QString &animiconThumbUrl,
                                                              const QString &animiconName, const QString &categoryID,
                                                              const QString &animiconID)
{
    // Without a delegate the palette stays open: nothing takes the choice.
    if (!mDelegate)
        return;
    mDelegate->animiconPaletteViewDidSelectAnimicon(view, animiconUrl, animiconThumbUrl, animiconName, categoryID,
                                                    animiconID);
    // Closing follows the forwarded choice, so each opening yields at most one choice.
    close();
}

void AnimiconController::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the palette; every other key gets the default handling.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
