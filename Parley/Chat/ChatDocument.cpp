/*
 * A chat window: a QMainWindow that builds its widgets, holds one ChatConversation, and serves as
 * both that conversation's view and its room services (the conversation gets `*this` twice). The
 * constructor builds the widgets first, then subscribes to notifications, then starts the
 * conversation, so every call back into the window finds its widgets in place. Typing flows from
 * the input's textChanged to the conversation, and Enter reaches sendInput. The conversation
 * answers through the view methods, which write to the transcript, banner, header and status line.
 * Its room calls are forwarded to the manager's rooms with a session key. The input's face and
 * size persist in UserDefaults, and the transcript's text size follows them.
 */
#include "ChatDocument.h"
#include "KCCloseKey.h"

#include "ChatFontPanel.h"
#include "ChatManager.h"
#include "ChatMemberMenuItem.h"
#include "ChatSavedAlert.h"
#include "ChatText.h"
#include "ChatToolbarConfiguration.h"

#include "BuddyList/BuddyListDragAndDrop.h"
#include "BuddyList/BuddyString.h"
#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "ChatManagement/PLChatSessionManager.h"
#include "Shell/Notices/DesktopNoticeBridge.h"
#include "Shell/Windows/BridgePage.h"
#include "Shell/Windows/DockManager.h"
#include "Shell/Windows/ShellWindows.h"
#include "Shell/Windows/ToasterManager.h"
#include "Shell/Web/UrlOpener.h"
#include "Conversation/AnimiconManager.h"
#include "Conversation/KCWebView.h"
#include "EmoticonManager.h"
#include "ImageRegistry.h"
#include "FileTransfer/PLFileTransferManager.h"
#include "KCAlertPresenter.h"
#include "KCDefaultFont.h"
#include "KCEmoticonView.h"
#include "KCWindowFront.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "PlugInNotifications.h"
#include "UserDefaults.h"
#include "Utils/KCSounds.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLPeerText.h"
#include "Utils/PrefsManager.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextImageFormat>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace parley {

namespace n = notifications;

namespace {

// UserDefaults keys for the input's face and size. They are read when the input is built and
// written by keepInputFont; kDefaultFontSize is in points.
constexpr char kChatFontName[] = "ChatFontName";
constexpr char kChatFontSize[] = "ChatFontSize";
constexpr double kDefaultFontSize = 11;
// The name lines' face and colour (0x444444).
constexpr char kNameFace[] = "AppleGothic";
constexpr char kNameColor[] = "4473924";

// The banner's colours.
const QColor kBannerBackground = QColor::fromRgbF(0.7686f, 0.8353f, 0.9176f);
const QColor kBannerText = QColor::fromRgbF(0.1882f, 0.3137f, 0.4667f);

// The signed-in account's login ID. The two sound calls near the end pass it along.
QString currentUserID() { return PLMyInfoManager::sharedManager().loginID(); }

} // namespace

// The notice key includes this window's address, so each window withdraws only its own desktop
// notice. mConversation is built in the initializer list, before any widget exists.
ChatDocument::ChatDocument(ChatManager &manager)
    : mManager(manager), mConversation(*this, *this),
      mNoticeKey(QStringLiteral("chat-%1").arg(reinterpret_cast<quintptr>(this)))
{
    // An accepted close deletes the window. Deferred callbacks below therefore guard `this` with
    // QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptDrops(true);
    buildWindow();

    // Each handler forwards to the conversation. A key missing from userInfo arrives as an empty
    // string, and a missing count as 0.
    observe(n::kBuddyStringTypeChanged, [this](const QVariantMap &) { mConversation.buddyStringTypeChanged(); });
    observe(n::kBuddyManagerBuddyUpdated, [this](const QVariantMap &) { mConversation.buddyUpdated(); });
    observe(n::kMyStatusChanged, [this](const QVariantMap &) { mConversation.myStatusChanged(); });
    observe(n::kChatSessionWillClose, [this](const QVariantMap &info) {
        mConversation.sessionWillClose(info.value(QStringLiteral("sessionKey")).toString());
    });
    observe(n::kChatSessionLinesMayNotHaveArrived, [this](const QVariantMap &info) {
        mConversation.linesMayNotHaveArrived(info.value(QStringLiteral("sessionKey")).toString(),
                                             info.value(QStringLiteral("count")).toInt());
    });
    // A colour change from the manager recolours the input, not the transcript.
    observe(n::kChatManagerColorChanged, [this](const QVariantMap &) { recolourInput(); });
    // Called last: by now the widgets exist and the notifications are subscribed.
    mConversation.start();
}

ChatDocument::~ChatDocument()
{
    // Every token collected by observe is handed back, so the center holds no handler whose
    // captured `this` is gone.
    for (quint64 token : std::as_const(mObservers))
        mManager.center().removeObserver(token);
    // The input and the transcript are child widgets and are destroyed after this body. Their
    // links back to this window are cut first.
    mMsgTextView->setDelegate(nullptr);
    mWebView->setDataSource(nullptr);
    // Every room this window received, not only the one it shows now.
    mManager.rooms().removeMessageReceiver(this);
    // A desktop notice of this window is withdrawn with it.
    shell::DesktopNoticeBridge::withdraw(mNoticeKey);
}

// Only the notification's userInfo reaches the handler. The returned token is kept in mObservers
// for the destructor.
void ChatDocument::observe(const char *name, std::function<void(const QVariantMap &)> handler)
{
    mObservers << mManager.center().addObserver(this, QLatin1String(name), nullptr,
                                                [handler](const Notification &note) { handler(note.userInfo); });
}

void ChatDocument::buildWindow()
{
    setWindowTitle(KCLocalizedString(QStringLiteral("ChatTitle")));
    KCAddCloseKey(this);
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The toolbar: invite and send files.
    QToolBar *toolbar = addToolBar(QLatin1String(ChatToolbarConfiguration::kToolbarIdentifier));
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Each action's data holds the identifier that ChatToolbarConfiguration knows it by.
    // toolbarMenu and applyToolbarConfiguration read it back through item->data().
    mInviteAction = toolbar->addAction(QIcon(ImageRegistry::pixmap(QStringLiteral("InviteButton"))),
                                       KCLocalizedString(QStringLiteral("ChatInvite")), this,
                                       &ChatDocument::runInvitePanel);
    mInviteAction->setToolTip(KCLocalizedString(QStringLiteral("ToolTipInviteBuddy")));
    mInviteAction->setData(QLatin1String(ChatToolbarConfiguration::kToolbarIdentifier));
    mSendFileAction = toolbar->addAction(QIcon(ImageRegistry::pixmap(QStringLiteral("FileButton"))),
                                         KCLocalizedString(QStringLiteral("ChatFileTrans")), this,
                                         &ChatDocument::runFilePanel);
    mSendFileAction->setToolTip(KCLocalizedString(QStringLiteral("ToolTipSendFile")));
    mSendFileAction->setData(QLatin1String(ChatToolbarConfiguration::kFileTransItemIdentifier));
    mToolbar = toolbar;
    // Each right-click builds a new menu through toolbarMenu. That menu deletes itself when
    // closed.
    mToolbar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(mToolbar, &QToolBar::customContextMenuRequested, this,
            [this](const QPoint &at) { toolbarMenu()->popup(mToolbar->mapToGlobal(at)); });
    // Runs only once both actions exist, since it sets their visibility.
    applyToolbarConfiguration();

    // The window's menu; saving a chat is not a toolbar item.
    QMenu *fileMenu = menuBar()->addMenu(KCLocalizedString(QStringLiteral("MenuFile")));
    // Saved, the window says so, as the main window's Save Chat does.
    mSaveChatAction = fileMenu->addAction(KCLocalizedString(QStringLiteral("SaveChat")), this, [this] {
        // tellChatSaved runs only when saveChatAction reports success, so a cancelled or failed
        // save shows nothing.
        if (saveChatAction())
            tellChatSaved(this);
    });
    mSaveChatAction->setShortcut(QKeySequence::Save);
    // The input's face and size, kept for the next window too.
    QMenu *formatMenu = menuBar()->addMenu(KCLocalizedString(QStringLiteral("MenuFormat")));
    mFontAction = formatMenu->addAction(KCLocalizedString(QStringLiteral("MenuFont")), this,
                                        &ChatDocument::runFontPanel);

    // The selected buddy's bar.
    auto *bar = new QWidget(central);
    bar->setAutoFillBackground(true);
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Window, QColor(0xe8, 0xee, 0xf5));
    bar->setPalette(barPalette);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(6, 3, 6, 3);
    // The selected member's status icon, 16x16. statusImage leaves it empty when the status is
    // unknown.
    mIconImage = new QLabel(bar);
    mIconImage->setFixedSize(16, 16);
    mEmoticonView = new KCEmoticonView(bar);
    mEmoticonView->setTextSize(11);
    // One emoticon line plus 2 pixels, so a line with pictures is not clipped.
    mEmoticonView->setMinimumHeight(KCEmoticonView::lineHeight() + 2);
    mEmoticonView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    mOrchardButton = new QToolButton(bar);
    mOrchardButton->setIcon(QIcon(ImageRegistry::pixmap(QStringLiteral("home_on(16x16)"))));
    mOrchardButton->setAutoRaise(true);
    // Hidden until refreshMembers finds a selected buddy with a non-empty orchardCMN.
    mOrchardButton->hide();
    connect(mOrchardButton, &QToolButton::clicked, this, &ChatDocument::openBuddyOrchardHome);
    mRemainBuddyView = new QLabel(bar);
    mRemainBuddyView->setFont(GetDefaultFontOfSize(11));
    // The count and the arrow after it are one button to the user.
    mRemainBuddyView->installEventFilter(this);
    mMenuButton = new QToolButton(bar);
    mMenuButton->setPopupMode(QToolButton::InstantPopup);
    mMenuButton->setArrowType(Qt::DownArrow);
    mMenuButton->setAutoRaise(true);
    // One menu for the window's life, refilled as the members change; a
    // change while it is open waits until it closes.
    mMembersMenu = new QMenu(mMenuButton);
    // If a rebuild was refused while the menu was open, it runs now, one event-loop pass later,
    // after the menu has finished closing.
    connect(mMembersMenu, &QMenu::aboutToHide, this, [this] {
        if (mMembersMenuStale)
            QTimer::singleShot(0, this, &ChatDocument::rebuildMembersMenu);
    });
    barRow->addWidget(mIconImage);
    barRow->addWidget(mEmoticonView, 1);
    barRow->addWidget(mOrchardButton);
    barRow->addWidget(mRemainBuddyView);
    barRow->addWidget(mMenuButton);
    column->addWidget(bar);

    // The absence banner, hidden until somebody is away: an emoticon label
    // over as many lines as its text takes.
    mAbsentMessageView = new KCEmoticonView(central);
    // showBanner sets its text and shows it only for non-empty text. NoFocus keeps it out of the
    // tab order.
    mAbsentMessageView->setMultiLine(true);
    mAbsentMessageView->setTextSize(11);
    mAbsentMessageView->setTextColor(kBannerText);
    mAbsentMessageView->setBackgroundColor(kBannerBackground);
    mAbsentMessageView->setDrawBackground(true);
    mAbsentMessageView->setBorder(false);
    mAbsentMessageView->setFocusPolicy(Qt::NoFocus);
    mAbsentMessageView->hide();
    column->addWidget(mAbsentMessageView);

    mWebView = new KCWebView(central);
    // The transcript asks this window for its bridge page URL and its link opening, through
    // requestWebUrlOpen and bridgePageUrl.
    mWebView->setDataSource(this);
    column->addWidget(mWebView, 1);

    mStatusTextField = new QLabel(central);
    mStatusTextField->setFont(GetDefaultFontOfSize(10));
    mStatusTextField->setContentsMargins(6, 2, 6, 2);
    // Plain text, so a status string containing markup characters shows them as typed.
    mStatusTextField->setTextFormat(Qt::PlainText);
    column->addWidget(mStatusTextField);

    // The palettes' bar.
    auto *buttons = new QWidget(central);
    auto *buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(4, 2, 4, 2);
    // The icon size is the pixmap's device-independent size, so a high-density pixmap is shown at
    // its logical size rather than at its pixel count. The tooltip doubles as the accessible name.
    const auto makeButton = [&](const char *image, const char *tip) {
        auto *button = new QToolButton(buttons);
        const QPixmap pixmap = ImageRegistry::pixmap(QLatin1String(image));
        button->setIcon(pixmap);
        button->setIconSize(pixmap.deviceIndependentSize().toSize());
        button->setToolTip(KCLocalizedString(QLatin1String(tip)));
        button->setAccessibleName(button->toolTip());
        button->setAutoRaise(true);
        buttonRow->addWidget(button);
        return button;
    };
    mEmoticonButton = makeButton("ChatEmoticonButton", "ToolTipEmoticon");
    mAnimiconButton = makeButton("ChatAnimiconButton", "ToolTipAnimicon");
    mFontButton = makeButton("ChatFontButton", "ToolTipFont");
    buttonRow->addStretch(1);
    column->addWidget(buttons);
    connect(mEmoticonButton, &QToolButton::clicked, this, [this] {
        // Each palette opens just below its button's bottom-left corner. Nothing happens when no
        // default controller exists.
        if (EmoticonController *palette = EmoticonController::defaultController())
            palette->showEmoticonPalette(mEmoticonButton->mapToGlobal(QPoint(0, mEmoticonButton->height())), this);
    });
    connect(mAnimiconButton, &QToolButton::clicked, this, [this] {
        if (AnimiconController *palette = AnimiconController::defaultController())
            palette->showAnimiconPalette(mAnimiconButton->mapToGlobal(QPoint(0, mAnimiconButton->height())), this);
    });
    // The font button opens the manager's colour panel. The input's face and size come from the
    // Format menu's Font item instead.
    connect(mFontButton, &QToolButton::clicked, this, [this] { mManager.showColorPanel(); });

    mMsgTextView = new KCInputTextView(central);
    mMsgTextView->setDelegate(this);
    mMsgTextView->setEnableEnter(true);
    // Pasted rich text comes in as plain text, so only emoticons, animicons and the formats set
    // here shape the input.
    mMsgTextView->setAcceptRichText(false);
    mMsgTextView->setFixedHeight(64);
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const QString face = defaults.stringForKey(QLatin1String(kChatFontName));
    QFont inputFont = GetDefaultFontOfSize(kDefaultFontSize);
    // The kept size is used only together with a kept face. With no face stored, the input starts
    // at 11 points even if a size is stored, and a stored size of 0 or less is ignored.
    if (!face.isEmpty()) {
        inputFont.setFamily(face);
        const double size = defaults.objectForKey(QLatin1String(kChatFontSize)).toDouble();
        if (size > 0)
            inputFont.setPointSizeF(size);
    }
    mMsgTextView->setFont(inputFont);
    // From the first line on, not only once a size is kept: the lines shown
    // would change size under the user's eyes at the first line typed.
    sizeTranscriptLikeInput();
    // The document's default font also covers text typed after a clear().
    mMsgTextView->document()->setDefaultFont(inputFont);
    mMsgTextView->setTextColor(ChatManager::fontColor());
    mMsgTextView->setAccessibleName(KCLocalizedString(QStringLiteral("MessageAccessibleName")));
    column->addWidget(mMsgTextView);
    // mClearingSentInput is set only while sendInput clears the input, so clearing a sent message
    // sends no typing notice.
    connect(mMsgTextView, &QTextEdit::textChanged, this, [this] {
        if (!mClearingSentInput)
            mConversation.textDidChange(mMsgTextView->document()->isEmpty());
        // The input's font is written to UserDefaults only once the conversation has a session
        // key.
        if (!mConversation.sessionKey().isEmpty())
            keepInputFont();
    });

    setCentralWidget(central);
}

// A new chat colour is the colour of everything typed so far too. A change of
// colour is no typing: the input's own notices stay quiet.
void ChatDocument::recolourInput()
{
    const QColor colour = ChatManager::fontColor();
    // An empty input has nothing to recolour. setTextColor below still sets the colour for what is
    // typed next.
    if (!mMsgTextView->document()->isEmpty()) {
        // Blocking signals keeps textChanged from firing, so neither a typing notice nor
        // keepInputFont follows a recolouring.
        const QSignalBlocker quiet(mMsgTextView);
        QTextCursor all(mMsgTextView->document());
        all.select(QTextCursor::Document);
        QTextCharFormat format;
        format.setForeground(colour);
        all.mergeCharFormat(format);
    }
    mMsgTextView->setTextColor(colour);
}

void ChatDocument::runFontPanel()
{
    // The panel starts at the input's current font and deletes itself on close. A choice arrives
    // in setInputFont.
    auto *panel = new ChatFontPanel(mMsgTextView->font(), this);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    connect(panel, &ChatFontPanel::fontSelected, this, &ChatDocument::setInputFont);
    panel->open();
}

// The chosen face and size are the input's, for what is typed already too
// (a change of font is no typing), then kept and followed by the transcript.
void ChatDocument::setInputFont(const QFont &font)
{
    // Only the face and the point size change, and the input's other font attributes stay. A font
    // given in pixels has pointSizeF() of -1 and keeps the current size: choosing a 16-pixel face
    // changes the face only.
    QFont chosen = mMsgTextView->font();
    chosen.setFamily(font.family());
    if (font.pointSizeF() > 0)
        chosen.setPointSizeF(font.pointSizeF());
    {
        // Signals are blocked, so textChanged stays quiet. keepInputFont is called explicitly
        // afterwards instead.
        const QSignalBlocker quiet(mMsgTextView);
        mMsgTextView->setFont(chosen);
        mMsgTextView->document()->setDefaultFont(chosen);
        QTextCursor all(mMsgTextView->document());
        all.select(QTextCursor::Document);
        QTextCharFormat format;
        format.setFontFamilies({chosen.family()});
        format.setFontPointSize(chosen.pointSizeF());
        // Every character already typed takes the new face and size. The current char format makes
        // the next typed character match too.
        all.mergeCharFormat(format);
        QTextCharFormat typing = mMsgTextView->currentCharFormat();
        typing.merge(format);
        mMsgTextView->setCurrentCharFormat(typing);
    }
    keepInputFont();
}

// The input's face and size are what the next window starts with, and the
// transcript follows the size.
void ChatDocument::keepInputFont()
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const QFont font = mMsgTextView->font();
    // Written only when it differs from the stored value, so an unchanged font costs no
    // UserDefaults write on every keystroke.
    if (QVariant(font.family()) != defaults.objectForKey(QLatin1String(kChatFontName)))
        defaults.setObject(font.family(), QLatin1String(kChatFontName));
    const double size = font.pointSizeF();
    // The transcript is resized only when the size changes. With 11 stored and 14 chosen, it is
    // resized and 14 is stored; a face-only change leaves it as it is.
    if (size > 0 && size != defaults.objectForKey(QLatin1String(kChatFontSize)).toDouble()) {
        sizeTranscriptLikeInput();
        defaults.setObject(size, QLatin1String(kChatFontSize));
    }
}

// The input's size is in points, the transcript's in pixels: the same text
// size on this screen.
void ChatDocument::sizeTranscriptLikeInput()
{
    // 12 points at a logical DPI of 96 gives 12 × 96 / 72 = 16 pixels, and at 72 DPI gives 12. A
    // pixel-sized font (pointSizeF ≤ 0) leaves the transcript unchanged.
    const double points = mMsgTextView->font().pointSizeF();
    if (points > 0)
        mWebView->applyFontSize(points * mMsgTextView->logicalDpiY() / 72.0);
}

QMenu *ChatDocument::toolbarMenu()
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A snapshot for the checks and enabled states. It does not change while the menu is open.
    const ChatToolbarConfiguration current = ChatToolbarConfiguration::load();
    // Each edit reloads the configuration at the moment of the click, changes one setting, saves
    // it and applies it to this window. Other chat windows apply it when they next become active.
    const auto change = [this](const std::function<void(ChatToolbarConfiguration &)> &edit) {
        ChatToolbarConfiguration configuration = ChatToolbarConfiguration::load();
        edit(configuration);
        configuration.save();
        applyToolbarConfiguration();
    };
    for (QAction *item : {mInviteAction, mSendFileAction}) {
        const QString identifier = item->data().toString();
        QAction *toggle = menu->addAction(item->text());
        toggle->setCheckable(true);
        toggle->setChecked(current.isShown(identifier));
        // The last item shown stays: an empty toolbar would leave nothing to right-click.
        toggle->setEnabled(!current.isShown(identifier) || current.shownCount() > 1);
        connect(toggle, &QAction::toggled, this, [change, identifier](bool shown) {
            change([&](ChatToolbarConfiguration &c) { c.setShown(identifier, shown); });
        });
    }
    menu->addSeparator();
    // The group makes the three display modes exclusive.
    auto *modes = new QActionGroup(menu);
    const std::pair<const char *, ChatToolbarConfiguration::DisplayMode> choices[] = {
        {"ToolbarIconAndText", ChatToolbarConfiguration::IconAndLabel},
        {"ToolbarIconOnly", ChatToolbarConfiguration::IconOnly},
        {"ToolbarTextOnly", ChatToolbarConfiguration::LabelOnly},
    };
    // Default is checked as icon and text, which matches how applyToolbarConfiguration lays it
    // out.
    const ChatToolbarConfiguration::DisplayMode shownMode = current.displayMode() == ChatToolbarConfiguration::Default
                                                                ? ChatToolbarConfiguration::IconAndLabel
                                                                : current.displayMode();
    for (const auto &[key, mode] : choices) {
        QAction *choice = menu->addAction(KCLocalizedString(QLatin1String(key)));
        choice->setCheckable(true);
        choice->setChecked(mode == shownMode);
        modes->addAction(choice);
        // The structured binding is copied into a named capture, because a C++17 lambda cannot
        // capture a structured binding directly.
        connect(choice, &QAction::triggered, this, [change, mode = mode] {
            change([&](ChatToolbarConfiguration &c) { c.setDisplayMode(mode); });
        });
    }
    return menu;
}

void ChatDocument::applyToolbarConfiguration()
{
    const ChatToolbarConfiguration configuration = ChatToolbarConfiguration::load();
    for (QAction *item : {mInviteAction, mSendFileAction})
        item->setVisible(configuration.isShown(item->data().toString()));
    // The default branch covers both Default and IconAndLabel.
    switch (configuration.displayMode()) {
    case ChatToolbarConfiguration::IconOnly: mToolbar->setToolButtonStyle(Qt::ToolButtonIconOnly); break;
    case ChatToolbarConfiguration::LabelOnly: mToolbar->setToolButtonStyle(Qt::ToolButtonTextOnly); break;
    default: mToolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon); break;
    }
}

void ChatDocument::showWindow() { KCShowWindowInFront(this); }

// --- the input ----------------------------------------------------------------

QString ChatDocument::messageTextForDocument(const QTextDocument &document, const QString &animiconMessage)
{
    // A picture that is no emoticon is the input's animicon.
    return EmoticonManager::emoticonStringForAttributeRuns(document, nullptr, &animiconMessage);
}

// The transcript's link clicks and bridge-page requests are routed to the manager's shell
// services.
void ChatDocument::requestWebUrlOpen(KCWebView *, const QUrl &url) { mManager.urlOpener().openUrl(url); }

QString ChatDocument::bridgePageUrl(KCWebView *) { return mManager.shellWindows().bridgePage().bridgePageUrl(); }

void ChatDocument::textViewMessage(KCInputTextView *, const QString &)
{
    // The text argument is unused. sendInput reads the message straight from the input's document.
    sendInput();
}

void ChatDocument::sendInput()
{
    // A disabled input or one locked by the banner sends nothing.
    if (!mMsgTextView->isEnabled() || mMsgTextView->isReadOnly())
        return;
    AnimiconManager &animicons = AnimiconManager::sharedManager();
    // An empty animicon ID means no animicon is in the input, and the wire form is then empty too.
    const QString animiconID = animicons.animiconIDStringForDocument(mMsgTextView->document());
    const QString wire = animiconID.isEmpty() ? QString() : animicons.animiconMessageStringForAnimiconID(animiconID);
    const QString text = messageTextForDocument(*mMsgTextView->document(), wire);
    // The input is cleared only when send succeeds, so a refused message stays for the user to
    // send again.
    if (mConversation.send(text, animiconID, wire)) {
        // Clearing what was sent is not typing: it sends no typing notice.
        mClearingSentInput = true;
        mMsgTextView->clear();
        mClearingSentInput = false;
        // After clear(), the next typed text takes the chat colour again.
        mMsgTextView->setTextColor(ChatManager::fontColor());
    }
}

void ChatDocument::emoticonPaletteViewDidSelectEmoticon(KCEmoticonPaletteView *, const QString &token)
{
    // A locked input takes no emoticon.
    if (mMsgTextView->isReadOnly())
        return;
    QTextCharFormat format;
    format.setFont(mMsgTextView->font());
    format.setForeground(ChatManager::fontColor());
    const auto fragment = EmoticonManager::attributedEmoticonStringWithString(token, format);
    QTextCursor cursor = mMsgTextView->textCursor();
    // A token with no picture, or one that yields an empty fragment, is inserted as plain text in
    // the input's font and colour.
    if (fragment && !fragment->isEmpty())
        cursor.insertFragment(*fragment);
    else
        cursor.insertText(token, format);
    // What is typed after a picture is text again.
    mMsgTextView->setTextCursor(cursor);
    // Resets the typing format, so text typed after a picture is plain text.
    mMsgTextView->setCurrentCharFormat(format);
    mMsgTextView->setFocus();
}

void ChatDocument::animiconPaletteViewDidSelectAnimicon(KCAnimiconPaletteView *, const QString &, const QString &,
                                                        const QString &, const QString &categoryID,
                                                        const QString &animiconID)
{
    // The image file arrives later. The callback does nothing if the window has been deleted by
    // then or the path is empty.
    QPointer<ChatDocument> self(this);
    AnimiconManager::sharedManager().animiconImageFileForCategory(categoryID, animiconID, this,
                                                                  [self](const QString &path) {
                                                                      if (self && !path.isEmpty())
                                                                          self->insertAnimicon(path);
                                                                  });
}

bool ChatDocument::insertAnimicon(const QString &imagePath)
{
    // A message holds at most one animicon. A second one raises an alert, and the input is left
    // unchanged.
    if (!AnimiconManager::sharedManager().animiconIDStringForDocument(mMsgTextView->document()).isEmpty()) {
        KCAlertRequest request;
        request.key = QStringLiteral("AnimiconErrorMessage");
        request.title = KCLocalizedString(QStringLiteral("AnimiconTitle"));
        request.message = KCLocalizedString(QStringLiteral("AnimiconErrorMessage"));
        request.buttons = {KCLocalizedString(QStringLiteral("OK"))};
        request.parent = this;
        KCAlerts().ask(request);
        return false;
    }
    QTextCursor cursor = mMsgTextView->textCursor();
    // The cursor collapses to the selection's start, so the picture is inserted before any
    // selected text rather than replacing it.
    cursor.setPosition(cursor.selectionStart());
    QTextImageFormat image;
    image.setName(imagePath);
    cursor.insertImage(image);
    QTextCharFormat text;
    text.setFont(mMsgTextView->font());
    text.setForeground(ChatManager::fontColor());
    mMsgTextView->setTextCursor(cursor);
    // Text typed after the picture uses the input's font and the chat colour, not the image
    // format.
    mMsgTextView->setCurrentCharFormat(text);
    return true;
}

// --- panels ---------------------------------------------------------------------

void ChatDocument::runInvitePanel()
{
    QPointer<ChatDocument> self(this);
    // Those already in the room are not offered again.
    mManager.openInvitePanel(this, mConversation.buddyIDList(), [self](const QStringList &chosen) {
        if (self && !chosen.isEmpty())
            self->mConversation.buddyInvitePanelDidEnd(chosen);
    });
}

void ChatDocument::runFilePanel()
{
    // In the home folder: the process's working folder means nothing to the
    // user, and no folder of an earlier sending is kept.
    auto *panel = new QFileDialog(this, QString(), QDir::homePath());
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // Several existing files may be chosen. They are sent together through sendFiles.
    panel->setFileMode(QFileDialog::ExistingFiles);
    QPointer<ChatDocument> self(this);
    connect(panel, &QFileDialog::filesSelected, this, [self](const QStringList &paths) {
        if (self && !paths.isEmpty())
            self->sendFiles(paths);
    });
    panel->open();
}

// --- window events --------------------------------------------------------------

void ChatDocument::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Only activation changes matter here. mIsActive drops repeated events that report the same
    // state.
    if (event->type() != QEvent::ActivationChange)
        return;
    const bool active = isActiveWindow();
    if (active == mIsActive)
        return;
    mIsActive = active;
    if (active) {
        mManager.chatDocumentBecameActive(this);
        applyToolbarConfiguration(); // another chat window may have changed it
        // The conversation learns whether the input is empty as the window becomes key.
        mConversation.windowDidBecomeKey(mMsgTextView->document()->isEmpty());
        mMsgTextView->setFocus();
    } else {
        mConversation.windowDidResignKey();
    }
}

void ChatDocument::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Each resize rebuilds the header and the members' menu through refreshMembers.
    refreshMembers();
}

bool ChatDocument::eventFilter(QObject *watched, QEvent *event)
{
    // A left press on the member count opens the same menu as the arrow. It only does so while a
    // menu is attached (more than one member), and the press is consumed.
    if (watched == mRemainBuddyView && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && mMenuButton->menu()) {
        mMenuButton->showMenu();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void ChatDocument::closeWithoutAsking()
{
    // With the flag set, closeEvent skips windowShouldClose and always accepts. The QPointer
    // resets the flag only if the window still exists after close().
    mClosingWithoutAsking = true;
    QPointer<ChatDocument> self(this);
    close();
    if (self)
        mClosingWithoutAsking = false;
}

bool ChatDocument::holdsTypedText() const { return !mMsgTextView->document()->isEmpty(); }

void ChatDocument::closeEvent(QCloseEvent *event)
{
    // A normal close asks the conversation, and a refusal leaves the window open and untouched.
    if (mClosingWithoutAsking) {
        mConversation.windowWillCloseWithoutAsking();
    } else if (!mConversation.windowShouldClose()) {
        event->ignore();
        return;
    }
    // The emoticon and animicon palettes are shared controllers. Any that is open is closed with
    // this window.
    if (EmoticonController *palette = EmoticonController::defaultController(); palette && palette->isVisible())
        palette->close();
    if (AnimiconController *palette = AnimiconController::defaultController(); palette && palette->isVisible())
        palette->close();
    event->accept();
    // The manager is told before the room for this window's session key is closed.
    mManager.chatDocumentWillClose(this);
    mManager.closeChatRoom(sessionKey());
}

void ChatDocument::messagesUndelivered(const QVariantMap &info)
{
    // The conversation's result for the undelivered lines is passed on to the manager.
    mManager.linesNotDeliveredShown(this, mConversation.messagesUndelivered(info));
}

// --- drag and drop ----------------------------------------------------------------

QStringList ChatDocument::dropPaths(const QMimeData *mime) const
{
    QStringList paths;
    // A drop with one non-local URL is refused whole: two files plus a web link give an empty
    // list.
    if (!mime->hasUrls())
        return paths;
    for (const QUrl &url : mime->urls()) {
        if (!url.isLocalFile())
            return {};
        paths << url.toLocalFile();
    }
    return paths;
}

QStringList ChatDocument::dropBuddies(const QMimeData *mime) const
{
    namespace dnd = BuddyListDragAndDrop;
    // An unparsable payload gives no IDs. Each dragged buddy becomes a map with its velaID for
    // ChatConversation::dragIDList.
    const auto dragged = dnd::parsePayload(mime->data(QLatin1String(dnd::kDragAndDropOutlineType)));
    if (!dragged)
        return {};
    QVariantList entries;
    for (const dnd::DraggedBuddy &buddy : *dragged)
        entries << QVariantMap{{QStringLiteral("velaID"), buddy.velaID}};
    return ChatConversation::dragIDList(entries);
}

void ChatDocument::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *mime = event->mimeData();
    bool accept = false;
    // The buddy-list format is checked first, so a drag carrying both buddies and files is judged
    // as buddies.
    if (mime->hasFormat(QLatin1String(BuddyListDragAndDrop::kDragAndDropOutlineType)))
        accept = mConversation.acceptsBuddies(dropBuddies(mime));
    else if (const QStringList paths = dropPaths(mime); !paths.isEmpty())
        accept = ChatConversation::acceptsFiles(paths);
    if (accept) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ChatDocument::dragMoveEvent(QDragMoveEvent *event)
{
    // The same answer as on entering: accepted drags stay accepted.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void ChatDocument::dropEvent(QDropEvent *event)
{
    // The drop is always accepted as a copy, which ends the drag, even when its contents are then
    // ignored.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // Nothing is taken while the input is locked.
    if (mMsgTextView->isReadOnly())
        return;
    const QMimeData *mime = event->mimeData();
    if (mime->hasFormat(QLatin1String(BuddyListDragAndDrop::kDragAndDropOutlineType)))
        mConversation.dropBuddies(dropBuddies(mime));
    else if (const QStringList paths = dropPaths(mime); !paths.isEmpty())
        mConversation.dropFiles(paths);
}

// --- ChatConversationView -----------------------------------------------------------

void ChatDocument::appendNameLine(const QString &text)
{
    // Name lines use kNameFace and kNameColor at the input's point size, with no style. Their last
    // argument is false, whereas chat lines pass true.
    mWebView->appendChatMessage(text, QLatin1String(kNameFace), mMsgTextView->font().pointSizeF(),
                                QLatin1String(kNameColor), QString(), false);
}

void ChatDocument::appendChatLine(const QString &text, const QString &fontColor, const QString &fontStyle)
{
    const QFont font = mMsgTextView->font();
    // The transcript's chat lines take the input's current face and size, so they follow a font
    // change from the next line on.
    mWebView->appendChatMessage(text, font.family(), font.pointSizeF(), fontColor, fontStyle, true);
}

void ChatDocument::appendSystemLine(const QString &html) { mWebView->appendSystemMessage(html); }
void ChatDocument::appendWarningLine(const QString &html) { mWebView->appendWarningMessage(html); }

void ChatDocument::appendAnimiconLine(const QString &animiconMessage, const QStringList &pieces,
                                      const QString &fontName, const QString &fontColor, const QString &fontStyle)
{
    mWebView->appendAnimiconMessage(animiconMessage, pieces, fontName, fontColor, fontStyle);
}

void ChatDocument::appendFileMessage(const QString &html, int fileType) { mWebView->appendFileMessage(html, fileType); }
void ChatDocument::appendFileInfo(const QString &html, int fileType) { mWebView->appendFileInfo(html, fileType); }
void ChatDocument::removeOldestFileLine()
{
    // One removal near the top makes the document lay out all that follows
    // it again, and the next line appended waits for that: a flood's lines
    // leave once per pass, together.
    if (mFileLinesLeaving++ > 0)
        return;
    QMetaObject::invokeMethod(
        this, [this] { mWebView->removeOldestFileLines(std::exchange(mFileLinesLeaving, 0)); }, Qt::QueuedConnection);
}
void ChatDocument::setStatusLine(const QString &text) { mStatusTextField->setText(text); }
void ChatDocument::setTitle(const QString &title) { setWindowTitle(title); }

void ChatDocument::showBanner(const ChatBanner &banner)
{
    // An empty text hides the banner, and the lock and toolbar states are applied either way.
    mAbsentMessageView->setEmoticonString(banner.text);
    mAbsentMessageView->setVisible(!banner.text.isEmpty());
    applyInputLock(banner.inputLocked);
    mInviteAction->setEnabled(!banner.toolbarDisabled);
    mSendFileAction->setEnabled(!banner.toolbarDisabled);
}

void ChatDocument::applyInputLock(bool locked)
{
    // A locked input is read-only with a grey background, and its emoticon, animicon and font
    // buttons are disabled. Unlocking restores a white background.
    mMsgTextView->setReadOnly(locked);
    QPalette palette = mMsgTextView->palette();
    palette.setColor(QPalette::Base, locked ? QColor(0xee, 0xee, 0xee) : QColor(Qt::white));
    mMsgTextView->setPalette(palette);
    mEmoticonButton->setEnabled(!locked);
    mAnimiconButton->setEnabled(!locked);
    mFontButton->setEnabled(!locked);
}

void ChatDocument::refreshMembers()
{
    // Returns at once while mEmoticonView is null, so a call before the bar exists does nothing.
    if (!mEmoticonView)
        return;
    const QString selected = mConversation.selectedBuddyID();
    const PLBuddyPtr buddy = selectedBuddy();
    QString display;
    // The name falls back in steps: the buddy list's entry, then the room's record for the ID,
    // then the ID's shown name.
    if (buddy) {
        display = BuddyString::shownStringWithBuddy(*buddy);
    } else {
        display = BuddyString::shownStringWithBuddyDict(mConversation.buddyDictForID(selected));
        // Neither a buddy nor in the room (signed out, the room gone): the ID.
        if (display.isEmpty())
            display = PLPeerText::shownName(selected);
    }
    // A presence the program cannot know is not drawn at all.
    const std::optional<int> status = mConversation.knownStatusOf(selected);
    mIconImage->setPixmap(statusImage(selected));
    mEmoticonView->setEmoticonString(display);
    // The tooltip reads "name (status)" only when the status is known, and is just the name
    // otherwise.
    mEmoticonView->setToolTip(status ? ChatText::fill(QStringLiteral("%@ (%@)"),
                                                      {display, BuddyString::buddyStatusStringWithStatus(*status)})
                                     : display);
    // The home button appears only for a selected buddy with a non-empty orchardCMN.
    mOrchardButton->setVisible(buddy && !buddy->orchardCMN().isEmpty());
    mOrchardButton->setToolTip(
        buddy ? KCLocalizedString(QStringLiteral("ToolTipGoBuddyHome")).arg(PLPeerText::shownName(buddy->name()))
              : QString());
    mOrchardButton->setAccessibleName(mOrchardButton->toolTip());
    rebuildMembersMenu();
}

QPixmap ChatDocument::statusImage(const QString &velaID) const
{
    const std::optional<int> status = mConversation.knownStatusOf(velaID);
    // An unknown presence yields an empty pixmap. A known one uses the buddy's own image, or the
    // generic image for that status if the ID is not a buddy.
    if (!status)
        return {};
    const PLBuddyPtr buddy = PLBuddyManager::sharedManager().buddyForID(velaID);
    return buddy ? BuddyString::buddyStatusImageWithBuddy(buddy) : BuddyString::buddyStatusImageWithStatus(*status);
}

PLBuddyPtr ChatDocument::selectedBuddy() const
{
    const QString selected = mConversation.selectedBuddyID();
    // Null when nothing is selected or the selected ID is not in the buddy list.
    return selected.isEmpty() ? nullptr : PLBuddyManager::sharedManager().buddyForID(selected);
}

void ChatDocument::openBuddyOrchardHome()
{
    const PLBuddyPtr buddy = selectedBuddy();
    // The button's visibility condition is checked again at the click, because the selection may
    // have changed since the last refresh.
    if (buddy && !buddy->orchardCMN().isEmpty())
        mManager.shellWindows().bridgePage().showBuddyMininook(buddy);
}

// Null while there is one member or none.
QMenu *ChatDocument::membersMenu() const { return mMenuButton->menu(); }

void ChatDocument::rebuildMembersMenu()
{
    const QStringList members = mConversation.buddyIDList();
    // The count and the arrow show only with two or more members. Their visibility is set even
    // while the menu is open.
    const bool several = members.size() > 1;
    mRemainBuddyView->setVisible(several);
    mMenuButton->setVisible(several);
    // An open menu is not rebuilt. The rebuild is marked stale and rerun from aboutToHide.
    if (mMembersMenu->isVisible()) {
        mMembersMenuStale = true;
        return;
    }
    mMembersMenuStale = false;
    mMembersMenu->clear();
    mMenuButton->setMenu(several ? mMembersMenu : nullptr);
    if (!several)
        return;
    // The count excludes one member: four members show 3.
    mRemainBuddyView->setText(ChatText::localized("RemainBuddies", {QString::number(members.size() - 1)}));
    QMenu *menu = mMembersMenu;
    for (const QString &member : members) {
        const PLBuddyPtr buddy = PLBuddyManager::sharedManager().buddyForID(member);
        const QString title = buddy ? BuddyString::shownStringWithBuddy(*buddy)
                                    : BuddyString::shownStringWithBuddyDict(mConversation.buddyDictForID(member));
        auto *item = new ChatMemberMenuItem(statusImage(member), title, menu);
        menu->addAction(item);
        // After the click or key that chose it is handled: choosing rebuilds
        // the menu, whose row is still handling that event.
        connect(item, &QAction::triggered, this, [this, member] { mConversation.selectBuddy(member); },
                Qt::QueuedConnection);
    }
}

void ChatDocument::playAnimicon(const QString &url)
{
    if (AnimiconController *controller = AnimiconController::defaultController())
        controller->playAnimicon(url, this);
}

void ChatDocument::scheduleFilePanel()
{
    // The file panel opens 500 ms later. If the window is deleted first, the timer is dropped with
    // it.
    QTimer::singleShot(500, this, &ChatDocument::runFilePanel);
}

// A hidden window never counts as key, even if Qt still reports it active.
bool ChatDocument::isKeyWindow() { return isVisible() && isActiveWindow(); }

// --- ChatRoomServices ------------------------------------------------------------------

bool ChatDocument::isValidSessionKey(const QString &key) { return mManager.rooms().isValidSessionKey(key); }

// Each room call below goes to the manager's rooms with the session key passed in.
QVariantList ChatDocument::userInfosInSession(const QString &key) { return mManager.rooms().userInfosInSession(key); }

void ChatDocument::sendMessage(const QString &message, const QString &key) { mManager.rooms().sendMessage(message, key); }

void ChatDocument::leaveMessage(const QString &message, const QString &key)
{
    mManager.rooms().leaveMessage(message, key);
}

void ChatDocument::sendTypingInfo(bool typing, const QString &key)
{
    // The rooms take the typing state as 1 or 0.
    mManager.rooms().sendTypingInfo(typing ? 1 : 0, key);
}

void ChatDocument::sendAnimicon(const QString &message, const QString &key) { mManager.rooms().sendAnimicon(message, key); }

void ChatDocument::removeAllUser(const QString &key)
{
    // An unknown session key does nothing.
    if (PLChatSessionInfo *room = mManager.rooms().sessionInfo(key))
        room->removeAllUser();
}

void ChatDocument::inviteBuddies(const QStringList &buddyIDs, const QString &key)
{
    // Nothing is sent unless the account has an invite callback set.
    if (mManager.account().invite)
        mManager.account().invite(buddyIDs, key);
}

bool ChatDocument::reopenRoom(const QStringList &buddyIDs, const QString &key)
{
    // The result is the manager's answer on reopening the room with this window.
    return mManager.openChatRoomWithDoc(this, buddyIDs, key);
}

void ChatDocument::uploadFiles(const QStringList &paths, const QString &userID, const QString &key)
{
    mManager.uploadFiles(paths, userID, key);
}

QString ChatDocument::fontName() { return ChatManager::fontName(); }
QString ChatDocument::fontColorString() { return ChatManager::fontColorString(); }

std::optional<QVariantMap> ChatDocument::animiconInfo(const QString &message)
{
    return AnimiconManager::sharedManager().animiconInfoFromAnimiconMessage(message);
}

QString ChatDocument::animiconUrl(const QString &categoryID, const QString &animiconID)
{
    return AnimiconManager::sharedManager().animiconUrlForCategory(categoryID, animiconID);
}

void ChatDocument::addNewMessageChat() { mManager.addNewMessageChat(this); }

// The dock manager's attention loop: it asks again every 1.5 s while any
// chat holds unread lines.
void ChatDocument::dockIconBounce() { mManager.shellWindows().dockManager().dockIconBounce(); }

void ChatDocument::dockIconUpdate() { mManager.shellWindows().dockManager().dockIconUpdate(); }
void ChatDocument::playChatSound() { KCPlayChatSound(currentUserID()); }
void ChatDocument::playTransferSound() { KCPlayTransferSound(currentUserID()); }

void ChatDocument::chatLineNotice(const QString &title, const QString &description, const QString &iconName,
                                  const QVariantList &clickContext)
{
    // The pop-up of a first message is the manager's.
    shell::DesktopNoticeBridge::notifyWithTitle(title, description, QStringLiteral("Parley Chat"), iconName, 0, false,
                                                clickContext, mNoticeKey);
}

void ChatDocument::withdrawChatLineNotice()
{
    shell::DesktopNoticeBridge::withdraw(mNoticeKey);
    // The pop-up of the line that opened the window too.
    mManager.shellWindows().toasterManager().closeToasterWindows(QStringLiteral("CHAT"), this);
}

void ChatDocument::addSaveBuffer(const QString &body) { mManager.addSaveBuffer(body); }

void ChatDocument::postSaveChatDocument(const QVariantMap &record) { mManager.postSaveChatDocument(record); }

} // namespace parley
