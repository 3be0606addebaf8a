/*
 * Turns an alert request into one of several dialog classes and runs it either blocking or without
 * waiting. KCAlertDialogKindFor picks the kind from the request's fields. One builder per kind
 * fills the dialog and returns it with a closure that reads the answer afterwards. makeDialog tags
 * every dialog with the request's key in a dynamic property, which is what isAlert, dismiss and
 * raise look for among the top-level widgets. ask runs the dialog with exec and deletes it; show
 * leaves deletion to WA_DeleteOnClose and reports through the callback once the dialog finishes.
 */
#include "KCDialogAlertPresenter.h"

#include "ImageRegistry.h"
#include "KCAlertButtonRoles.h"
#include "KCAlertWindow.h"
#include "KCTextInputAlert.h"
#include "SwitchOptionAlertController.h"
#include "Utils/KCUtilities.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyle>

using parley::KCLocalizedString;

namespace {

// The request's key, on each of the dialogs.
const char *const kAlertKeyProperty = "KCAlertKey";

// Localized titles; KCAlertDialogKindFor compares a request's buttons with these same strings, so
// only localized texts match.
QString ok() { return KCLocalizedString(QStringLiteral("OK")); }
QString cancel() { return KCLocalizedString(QStringLiteral("Cancel")); }

QStyle::StandardPixmap iconOf(KCAlertRequest::Style style)
{
    switch (style) {
    case KCAlertRequest::Style::Informational: return QStyle::SP_MessageBoxInformation;
    case KCAlertRequest::Style::Warning: return QStyle::SP_MessageBoxWarning;
    case KCAlertRequest::Style::Critical: return QStyle::SP_MessageBoxCritical;
    }
    // Reached only for a value outside the three styles, e.g. one cast from an integer.
    return QStyle::SP_MessageBoxInformation;
}

// E.g. the title "Save" and the message "Unsaved changes" give the title, a blank line, then the
// message; an empty part is left out along with the blank line.
QString headlineOf(const KCAlertRequest &request)
{
    if (request.title.isEmpty())
        return request.message;
    if (request.message.isEmpty())
        return request.title;
    return request.title + QStringLiteral("\n\n") + request.message;
}

// The request's own picture, or nothing when it names none (or a missing one).
QPixmap ownIcon(const KCAlertRequest &request)
{
    return request.iconName.isEmpty() ? QPixmap() : ImageRegistry::pixmap(request.iconName);
}

KCDialogAlertPresenter::Dialog alertWindow(const KCAlertRequest &request)
{
    // The request's own picture wins; failing that, informational and critical alerts take the
    // style's 48-pixel standard icon, while a warning gets no icon set.
    auto *window = new KCAlertWindow(request.parent);
    // Warnings keep the alert's own picture.
    if (const QPixmap icon = ownIcon(request); !icon.isNull())
        window->setIcon(icon);
    else if (request.style != KCAlertRequest::Style::Warning)
        window->setIcon(window->style()->standardIcon(iconOf(request.style)).pixmap(48, 48));
    window->setMessageString(headlineOf(request), request.detail);
    // The closure holds a QPointer, so if the window is gone by the time it runs, it reads -1
    // instead of a freed object.
    QPointer<KCAlertWindow> guard(window);
    return {window, [guard] {
                KCAlertAnswer answer;
                // This window has one button: an accepted result maps to 0 and any other result to
                // -1.
                answer.button = guard && guard->result() == QDialog::Accepted ? 0 : -1;
                return answer;
            }};
}

KCDialogAlertPresenter::Dialog switchOption(const KCAlertRequest &request)
{
    auto *panel = new SwitchOptionAlertController(request.parent);
    panel->setTitle(request.title);
    panel->setMessage(request.message);
    panel->setOptionMessage(request.checkBoxText, request.checkBoxChecked);
    QPointer<SwitchOptionAlertController> guard(panel);
    return {panel, [guard] {
                KCAlertAnswer answer;
                // A deleted panel returns the default-constructed answer.
                if (!guard)
                    return answer;
                answer.checked = guard->optionChecked();
                // The panel's own codes map to the request's indices 0 (OK) and 1 (Cancel),
                // matching the OK, Cancel list that chose this panel.
                switch (guard->result()) {
                case SwitchOptionAlertController::OKCode: answer.button = 0; break;
                case SwitchOptionAlertController::CancelCode: answer.button = 1; break;
                default: answer.button = -1; break;
                }
                return answer;
            }};
}

// The window manager draws the box's title bar over the box's width: a box
// as narrow as its short texts showed its title as "P… ey". The box's layout
// gets a row as wide as the title with the bar's icon and three buttons
// (each about two lines of text wide with its margins).
void makeRoomForTitle(QMessageBox *box)
{
    // Without a grid layout there is no row to add, and the box keeps its natural width.
    auto *grid = qobject_cast<QGridLayout *>(box->layout());
    if (!grid)
        return;
    // An untitled box shows the application's display name in its bar, so that name is what gets
    // measured.
    const QString title = box->windowTitle().isEmpty() ? QGuiApplication::applicationDisplayName() : box->windowTitle();
    const QFontMetrics metrics(box->font());
    // E.g. a 120-pixel title in a font with 16-pixel lines asks for 120 + 4 × 2 × 16 = 248 pixels.
    const int width = metrics.horizontalAdvance(title) + 4 * 2 * metrics.height();
    // The spacer spans every column of a new bottom row and has zero height, so it widens the box
    // without making it taller.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

KCDialogAlertPresenter::Dialog messageBox(const KCAlertRequest &request)
{
    auto *box = new QMessageBox(request.parent);
    box->setIcon(request.style == KCAlertRequest::Style::Critical  ? QMessageBox::Critical
                 : request.style == KCAlertRequest::Style::Warning ? QMessageBox::Warning
                                                                   : QMessageBox::Information);
    if (const QPixmap icon = ownIcon(request); !icon.isNull())
        box->setIconPixmap(icon);
    // Plain text, so markup characters in titles or messages show as typed.
    box->setTextFormat(Qt::PlainText);
    box->setText(request.title);
    box->setInformativeText(request.message);
    if (!request.detail.isEmpty())
        box->setDetailedText(request.detail);
    // A request without buttons gets a single OK.
    const QStringList titles = request.buttons.isEmpty() ? QStringList{ok()} : request.buttons;
    QList<QPointer<QAbstractButton>> buttons;
    for (int i = 0; i < titles.size(); ++i) {
        // The kit's role for index i, given which index cancels, is cast straight to a QMessageBox
        // role.
        const auto role = QMessageBox::ButtonRole(KCAlertButtonRole(i, request.cancelButton));
        QPushButton *button = box->addButton(titles.at(i), role);
        // Kept in request order so that the answer can report an index; the QPointer reads as null
        // once a button is deleted.
        buttons.append(button);
        // The first button is the default for Return; a rejecting button also takes Escape, and if
        // several reject, the last one is kept.
        if (i == 0)
            box->setDefaultButton(button);
        if (role == QMessageBox::RejectRole)
            box->setEscapeButton(button);
    }
    QPointer<QCheckBox> check;
    if (!request.checkBoxText.isEmpty()) {
        check = new QCheckBox(request.checkBoxText, box);
        check->setChecked(request.checkBoxChecked);
        box->setCheckBox(check);
    }
    makeRoomForTitle(box);
    QPointer<QMessageBox> guard(box);
    return {box, [guard, buttons, check] {
                KCAlertAnswer answer;
                if (!guard)
                    return answer;
                // If none of the kept buttons was clicked, answer.button keeps its default value.
                for (int i = 0; i < buttons.size(); ++i) {
                    if (buttons.at(i) && buttons.at(i) == guard->clickedButton())
                        answer.button = i;
                }
                // Without a check box the answer is unchecked.
                answer.checked = check && check->isChecked();
                return answer;
            }};
}

KCDialogAlertPresenter::Dialog textInput(const KCAlertRequest &request)
{
    auto *alert = new KCTextInputAlert(request.parent);
    alert->setTitle(request.title);
    alert->setMessage(request.message);
    // The field shows only for a secure-text request; the Accessory kind uses this same alert
    // without it.
    alert->setTextFieldShown(request.secureTextField);
    alert->setFieldTexts(request.textFieldMessage, request.textFieldLabel);
    alert->setAccessoryHtml(request.accessoryHtml);
    for (const KCAlertRequest::AccessoryButton &button : request.accessoryButtons)
        alert->addAccessoryButton(button.title, button.action);
    if (!request.checkBoxText.isEmpty())
        alert->setCheckBox(request.checkBoxText, request.checkBoxChecked);
    if (const QPixmap icon = ownIcon(request); !icon.isNull())
        alert->setImage(icon);
    alert->setButtons(request.buttons.isEmpty() ? QStringList{ok()} : request.buttons, request.cancelButton);
    QPointer<KCTextInputAlert> guard(alert);
    return {alert, [guard] {
                KCAlertAnswer answer;
                if (!guard)
                    return answer;
                answer.button = guard->clickedButton();
                answer.text = guard->text();
                answer.checked = guard->isChecked();
                return answer;
            }};
}

} // namespace

KCAlertDialogKind KCAlertDialogKindFor(const KCAlertRequest &request)
{
    // The tests run in order, so a password field wins over accessories and both win over the
    // plainer kinds, e.g. a password request with a check box still gets the text-input alert.
    if (request.secureTextField)
        return KCAlertDialogKind::TextInput;
    if (!request.accessoryHtml.isEmpty() || !request.accessoryButtons.isEmpty())
        return KCAlertDialogKind::Accessory;
    // Both an empty button list and a single localized OK count as only OK.
    const bool onlyOK = request.buttons.isEmpty() || request.buttons == QStringList{ok()};
    // E.g. a detail with OK and Cancel falls through to the message box, which can also show a
    // detail.
    if (request.checkBoxText.isEmpty() && !request.detail.isEmpty() && onlyOK)
        return KCAlertDialogKind::AlertWindow;
    // That panel draws the standard OK and Cancel, Cancel cancelling.
    if (!request.checkBoxText.isEmpty() && request.detail.isEmpty() && request.buttons == QStringList{ok(), cancel()}
        && request.cancelButton == 1)
        return KCAlertDialogKind::SwitchOption;
    return KCAlertDialogKind::MessageBox;
}

KCDialogAlertPresenter::Dialog KCDialogAlertPresenter::makeDialog(const KCAlertRequest &request)
{
    Dialog made;
    switch (KCAlertDialogKindFor(request)) {
    case KCAlertDialogKind::AlertWindow: made = alertWindow(request); break;
    case KCAlertDialogKind::SwitchOption: made = switchOption(request); break;
    case KCAlertDialogKind::TextInput:
    // Both kinds share the text-input alert; the request's secureTextField decides whether its
    // field shows.
    case KCAlertDialogKind::Accessory: made = textInput(request); break;
    case KCAlertDialogKind::MessageBox: made = messageBox(request); break;
    }
    // This is set on every kind, so isAlert, dismiss and raise can find any dialog made here; even
    // an empty key makes the property valid.
    made.dialog->setProperty(kAlertKeyProperty, request.key);
    return made;
}

bool KCDialogAlertPresenter::isAlert(const QWidget *window)
{
    return window && window->property(kAlertKeyProperty).isValid();
}

void KCDialogAlertPresenter::dismiss(const QString &key)
{
    // Every visible alert with the key is rejected, not just the first; rejecting emits finished,
    // so a shown alert's callback still runs.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(window);
        if (dialog && dialog->isVisible() && isAlert(dialog) && dialog->property(kAlertKeyProperty).toString() == key)
            dialog->reject();
    }
}

void KCDialogAlertPresenter::raise(const QString &key)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(window);
        if (!dialog || !dialog->isVisible() || !isAlert(dialog) || dialog->property(kAlertKeyProperty).toString() != key)
            continue;
        // A minimized alert is restored first, since raising it alone would leave it minimized.
        if (dialog->isMinimized())
            dialog->setWindowState(dialog->windowState() & ~Qt::WindowMinimized);
        dialog->raise();
        dialog->activateWindow();
    }
}

KCAlertAnswer KCDialogAlertPresenter::ask(const KCAlertRequest &request)
{
    Dialog made = makeDialog(request);
    QPointer<QDialog> dialog(made.dialog);
    // The dialog is window-modal only when it has a parent; otherwise exec makes it modal to the
    // application.
    if (request.parent)
        dialog->setWindowModality(Qt::WindowModal);
    dialog->exec();
    // The answer is read before the delete, and the QPointer makes the delete do nothing if the
    // dialog is already gone.
    const KCAlertAnswer answer = made.answer();
    delete dialog.data();
    return answer;
}

void KCDialogAlertPresenter::show(const KCAlertRequest &request, std::function<void(const KCAlertAnswer &)> done)
{
    Dialog made = makeDialog(request);
    made.dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Not waited for, but a sheet all the same: its window's keys and clicks
    // wait until it is answered. Without a window it holds nothing up.
    made.dialog->setWindowModality(request.parent ? Qt::WindowModal : Qt::NonModal);
    // The dialog is the connection's context, so the connection ends with it; WA_DeleteOnClose
    // deletes it only later, so the copied answer closure still finds it when finished is emitted.
    QObject::connect(made.dialog, &QDialog::finished, made.dialog,
                     [answer = made.answer, done = std::move(done)] {
                         // A null callback is allowed; the answer is then never read.
                         if (done)
                             done(answer());
                     });
    made.dialog->show();
    // It takes the keyboard, also from its window brought forward just before.
    made.dialog->raise();
    made.dialog->activateWindow();
}
