/*
 * Shows the plug-in host's list in a two-column table (name and installed state) and, for the
 * selected row, a details box whose controls are enabled from PlugInPaneModel::controlsFor.
 * Install asks the host to start an update and then follows the notification center's progress and
 * result posts, keyed by mInstallingID, which allows one install at a time. Update and Remove
 * first ask the plug-in process and the host to quit it with a key; plugInQuit, on the quit
 * notification, reads that key back and removes the plug-in or starts its updater. mRows holds the
 * entries in table order, so a row index maps to an entry only because reloadTable refills both
 * together.
 */
#include "PlugInPane.h"

#include "ImageRegistry.h"
#include "KCAlertPresenter.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "PlugInNotifications.h"
#include "Shell/PlugIns/PlugInDisplayText.h"
#include "PlugInPaneModel.h"
#include "PrefsPlugInHost.h"
#include "PrefsServices.h"
#include "PrefsWidgets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QProgressBar>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace parley {

namespace {

// Key of the plug-in identifier in each entry; selectedEntry treats an entry whose id is empty as
// no selection.
const QString kId = QStringLiteral("id");

} // namespace

PlugInPane::PlugInPane(PrefsContext &context, QWidget *parent) : PrefsPane(context, parent)
{
    mPluginTitle = PrefsWidgets::titleLabel(this);
    mPluginGuide = PrefsWidgets::guideLabel(this);
    // Column 0 is the name and stretches; column 1 is the installed state, whose fixed width
    // reloadTable sets from its contents.
    mPluginTableView = new QTableWidget(0, 2, this);
    mPluginTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    mPluginTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    mPluginTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mPluginTableView->verticalHeader()->hide();
    mPluginTableView->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    mPluginTableView->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    mPluginTableView->setMinimumHeight(110);
    mPluginBox = new QGroupBox(this);
    mPluginImageView = new QLabel(mPluginBox);
    mPluginImageView->setFixedSize(48, 48);
    mPluginImageView->setPixmap(ImageRegistry::pixmap(QStringLiteral("prefs_plugin")).scaled(
        48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    mPlugItemField = new QLabel(mPluginBox);
    mPlugItemField->setTextFormat(Qt::PlainText);
    QFont bold = mPlugItemField->font();
    bold.setBold(true);
    mPlugItemField->setFont(bold);
    mPluginDescField = PrefsWidgets::guideLabel(mPluginBox);
    mPluginDescField->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    mPluginDescField->setMinimumHeight(64);
    mPluginAutoStartBtn = new QCheckBox(mPluginBox);
    mInstallBtn = new QPushButton(mPluginBox);
    mUpdateBtn = new QPushButton(mPluginBox);
    mRemoveBtn = new QPushButton(mPluginBox);
    mInstallProgress = new QProgressBar(mPluginBox);
    mInstallProgress->setObjectName(QStringLiteral("installProgress"));
    // A 0..0 range draws a busy bar with no value; installProgress switches to 0..100 once a
    // record carries a progress value, and installPlugIn resets it for each new install.
    mInstallProgress->setRange(0, 0);
    mInstallProgress->hide();

    auto *details = new QGridLayout(mPluginBox);
    details->addWidget(mPluginImageView, 0, 0, 2, 1, Qt::AlignTop);
    details->addWidget(mPlugItemField, 0, 1);
    details->addWidget(mPluginDescField, 1, 1);
    details->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(mPluginAutoStartBtn);
    buttons->addStretch(1);
    buttons->addWidget(mInstallBtn);
    buttons->addWidget(mUpdateBtn);
    buttons->addWidget(mRemoveBtn);
    details->addLayout(buttons, 2, 0, 1, 2);
    details->addWidget(mInstallProgress, 3, 0, 1, 2);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->addWidget(mPluginTitle);
    layout->addWidget(mPluginGuide);
    layout->addWidget(mPluginTableView);
    layout->addWidget(mPluginBox);
    layout->addStretch(1);

    connect(mPluginTableView, &QTableWidget::itemSelectionChanged, this, &PlugInPane::selectionChanged);
    connect(mInstallBtn, &QPushButton::clicked, this, &PlugInPane::installPlugIn);
    connect(mUpdateBtn, &QPushButton::clicked, this, &PlugInPane::updatePlugIn);
    connect(mRemoveBtn, &QPushButton::clicked, this, &PlugInPane::removePlugIn);
    connect(mPluginAutoStartBtn, &QCheckBox::clicked, this, &PlugInPane::toggleAutoStart);

    // Each observer is registered with this pane as owner and forwards the notification's
    // userInfo, except update-completed, which uses nothing from the post.
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, QLatin1String(notifications::kPlugInQuit), nullptr,
                       [this](const Notification &n) { plugInQuit(n.userInfo); });
    center.addObserver(this, QLatin1String(notifications::kUpdateControllerCompleted), nullptr,
                       [this](const Notification &) { updateCompleted(); });
    center.addObserver(this, QLatin1String(notifications::kUpdateManagerPlugInUpdateProgress), nullptr,
                       [this](const Notification &n) { installProgress(n.userInfo); });
    center.addObserver(this, QLatin1String(notifications::kUpdateManagerPlugInUpdateResult), nullptr,
                       [this](const Notification &n) { installResult(n.userInfo); });
}

void PlugInPane::read()
{
    mPluginTitle->setText(PrefsWidgets::text("PluginTitle"));
    mPluginGuide->setText(PrefsWidgets::text("PluginGuide"));
    mPluginBox->setTitle(PrefsWidgets::text("PluginBox"));
    mPluginAutoStartBtn->setText(PrefsWidgets::text("PluginAutoStart"));
    mInstallBtn->setText(PrefsWidgets::text("Install"));
    mUpdateBtn->setText(PrefsWidgets::text("Upgrade"));
    mRemoveBtn->setText(PrefsWidgets::text("Remove"));
    mPluginTableView->setAccessibleName(PrefsWidgets::text("PluginTitle"));
    // The details are cleared on every read, so a selection kept from before shows nothing until
    // the user selects again.
    clearDetails();
    // Titled also signed out, so that the empty table shows no column numbers.
    mPluginTableView->setHorizontalHeaderLabels(
        {PrefsWidgets::text("PluginName"), PrefsWidgets::text("PluginInstalled")});
    // Signed out, mRows and the table are emptied together, so selectedEntry can never map a row
    // to an entry of an earlier list.
    if (!mContext.signedIn) {
        mRows.clear();
        mPluginTableView->setRowCount(0);
        return;
    }
    reloadTable();
}

void PlugInPane::reloadTable()
{
    // Blocks itemSelectionChanged while rows are replaced, so selectionChanged does not run
    // against a half-filled table; the details are cleared once at the end instead.
    const QSignalBlocker quiet(mPluginTableView);
    mRows = PrefsServices::plugInHost().plugInList();
    mPluginTableView->clearSelection();
    mPluginTableView->setRowCount(int(mRows.size()));
    for (int row = 0; row < mRows.size(); ++row) {
        const QVariantMap &entry = mRows.at(row);
        mPluginTableView->setItem(row, 0, new QTableWidgetItem(shell::plugInDisplayName(entry)));
        mPluginTableView->setItem(row, 1, new QTableWidgetItem(PlugInPaneModel::installedText(entry)));
    }
    // Room for the state's whole text beside the cell's own margins.
    mPluginTableView->resizeColumnToContents(1);
    // resizeColumnToContents fits the text; the extra 16 pixels leave room for the cell's margins,
    // e.g. 70 measured becomes 86.
    mPluginTableView->setColumnWidth(1, mPluginTableView->columnWidth(1) + 16);
    clearDetails();
}

void PlugInPane::clearDetails()
{
    mPluginImageView->setEnabled(false);
    mPluginAutoStartBtn->setEnabled(false);
    mInstallBtn->setEnabled(false);
    mUpdateBtn->setEnabled(false);
    mRemoveBtn->setEnabled(false);
    mPlugItemField->clear();
    mPluginDescField->clear();
}

// The table allows a single row, so the first selected item's row is the selection; a row outside
// mRows or an entry without an id yields nothing.
std::optional<QVariantMap> PlugInPane::selectedEntry() const
{
    const QList<QTableWidgetItem *> selected = mPluginTableView->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    const int row = selected.constFirst()->row();
    if (row < 0 || row >= mRows.size() || mRows.at(row).value(kId).toString().isEmpty())
        return std::nullopt;
    return mRows.at(row);
}

void PlugInPane::selectionChanged()
{
    // An empty selection clears the details; a selection whose entry is unusable leaves them as
    // they were.
    if (mPluginTableView->selectedItems().isEmpty()) {
        clearDetails();
        return;
    }
    const std::optional<QVariantMap> entry = selectedEntry();
    if (!entry)
        return;
    const QString id = entry->value(kId).toString();
    const PrefsPlugInHost &host = PrefsServices::plugInHost();
    PlugInFacts facts;
    facts.isMessageBox = id == QLatin1String(notifications::kMessageBoxPlugInID);
    facts.installed = host.isInstalledPlugIn(id);
    facts.updatePending = host.isNeedUpdatePlugIn(id);
    facts.autoLaunchAllowed = host.isEnableAutoLaunchPlugIn(id);
    facts.autoLaunchOn = host.isAutoLaunchPlugIn(id);
    const PlugInControls controls = PlugInPaneModel::controlsFor(facts);
    mPluginImageView->setEnabled(true);
    mPluginAutoStartBtn->setEnabled(controls.autoStartEnabled);
    mPluginAutoStartBtn->setChecked(controls.autoStartChecked);
    // One install at a time: its progress is the pane's.
    mInstallBtn->setEnabled(controls.installEnabled && mInstallingID.isNull());
    mUpdateBtn->setEnabled(controls.upgradeEnabled && mInstallingID != id);
    mRemoveBtn->setEnabled(controls.removeEnabled);
    mPlugItemField->setText(shell::plugInDisplayName(*entry));
    mPluginDescField->setText(PlugInPaneModel::descriptionText(*entry, facts.installed, facts.updatePending));
}

void PlugInPane::installPlugIn()
{
    const auto entry = selectedEntry();
    // Ignored while another install runs, since the progress bar and result handling serve one
    // install.
    if (!entry || !mInstallingID.isNull())
        return;
    const QString id = entry->value(kId).toString();
    // A start that fails alerts and changes no state, so the buttons stay as they were.
    if (!PrefsServices::plugInHost().updatePlugIn(id, true)) {
        alertUpdateFailed();
        return;
    }
    // From here until installResult, mInstallingID gates the progress and result handlers and
    // keeps both buttons off.
    mInstallingID = id;
    mInstallProgress->setRange(0, 0); // until the size is known
    mInstallProgress->show();
    mInstallBtn->setEnabled(false);
    mUpdateBtn->setEnabled(false);
}

void PlugInPane::installProgress(const QVariantMap &record)
{
    // Only records whose "uuid" is the running install count; a record without "progress" leaves
    // the busy bar.
    if (mInstallingID.isNull() || record.value(QStringLiteral("uuid")).toString() != mInstallingID)
        return;
    const QVariant progress = record.value(QStringLiteral("progress"));
    if (!progress.isValid())
        return;
    mInstallProgress->setRange(0, 100);
    // The value is truncated then clamped, e.g. 42.7 shows 42 and 130 shows 100.
    mInstallProgress->setValue(qBound(0, int(progress.toDouble()), 100));
}

void PlugInPane::installResult(const QVariantMap &userInfo)
{
    // The result names no plug-in; only an install of this pane waits for one
    // (the updater window hears the upgrades').
    if (mInstallingID.isNull())
        return;
    // Cleared before the reload, so the selectionChanged fired by reloadAndSelect sees no install
    // running and enables the buttons again.
    const QString id = std::exchange(mInstallingID, QString());
    mInstallProgress->hide();
    if (userInfo.value(QStringLiteral("result")).toBool())
        PrefsServices::plugInHost().installFinished(id);
    else
        alertUpdateFailed();
    // Success or failure, the table is reloaded so its installed column is current, and the
    // plug-in is reselected.
    reloadAndSelect(id);
}

// One OK button, warning style, over the pane's window; shared by the failed install start, the
// failed install result and the failed update restart.
void PlugInPane::alertUpdateFailed()
{
    KCAlertRequest request;
    request.key = QStringLiteral("UpdateErrorMessage");
    request.title = PrefsWidgets::text("UpdatePlugIn");
    request.message = PrefsWidgets::text("UpdateErrorMessage");
    request.buttons = {PrefsWidgets::text("OK")};
    request.style = KCAlertRequest::Style::Warning;
    request.parent = window();
    KCAlerts().show(request);
}

// Selects the first row with that id; if none matches, the table stays unselected with the details
// cleared by reloadTable.
void PlugInPane::reloadAndSelect(const QString &plugInID)
{
    reloadTable();
    for (int row = 0; row < mRows.size(); ++row) {
        if (mRows.at(row).value(kId).toString() == plugInID) {
            mPluginTableView->selectRow(row);
            return;
        }
    }
}

void PlugInPane::updatePlugIn()
{
    const auto entry = selectedEntry();
    if (!entry)
        return;
    const QString id = entry->value(kId).toString();
    // The update itself is not started here: plugInQuit starts it when a quit notification comes
    // back carrying kUpdateKey.
    plugin::postQuitPlugInProcess(id, PrefsServices::distributedCenter());
    PrefsServices::plugInHost().quitPlugin(id, QLatin1String(kUpdateKey));
}

void PlugInPane::removePlugIn()
{
    const auto entry = selectedEntry();
    if (!entry)
        return;
    KCAlertRequest request;
    request.key = QStringLiteral("PlugInRemoveMsg");
    request.title = PrefsWidgets::text("PlugInRemoveTitle");
    request.message = PrefsWidgets::text("PlugInRemoveMsg").arg(shell::plugInDisplayName(*entry));
    request.buttons = {PrefsWidgets::text("OK"), PrefsWidgets::text("Cancel")};
    // Button 0 is OK and 1 is Cancel; any answer other than OK, including the cancel button,
    // leaves the plug-in alone.
    request.cancelButton = 1;
    request.parent = window();
    if (KCAlerts().ask(request).button != 0)
        return;
    const QString id = entry->value(kId).toString();
    plugin::postQuitPlugInProcess(id, PrefsServices::distributedCenter());
    // Removal happens in plugInQuit, once the quit notification comes back with kRemoveKey.
    PrefsServices::plugInHost().quitPlugin(id, QLatin1String(kRemoveKey));
}

// Bound to clicked, which Qt emits only on user clicks, so the setChecked in selectionChanged
// never writes a setting back to the host.
void PlugInPane::toggleAutoStart()
{
    if (const auto entry = selectedEntry())
        PrefsServices::plugInHost().setPluginAutoLaunch(entry->value(kId).toString(), mPluginAutoStartBtn->isChecked());
}

void PlugInPane::plugInQuit(const QVariantMap &userInfo)
{
    const QString id = userInfo.value(kId).toString();
    const QString key = userInfo.value(QStringLiteral("key")).toString();
    // A post without an id is ignored, and so is any key other than remove or update.
    if (id.isEmpty())
        return;
    PrefsPlugInHost &host = PrefsServices::plugInHost();
    if (key == QLatin1String(kRemoveKey)) {
        host.removePlugIn(id);
        reloadTable();
    } else if (key == QLatin1String(kUpdateKey)) {
        // An update that did not start would leave the updater waiting for ever.
        if (!host.updatePlugIn(id, true)) {
            alertUpdateFailed();
            reloadAndSelect(id);
            return;
        }
        // Reached only after the update has started.
        host.showPlugInUpdater(id, false);
    }
}

void PlugInPane::updateCompleted()
{
    const QList<QTableWidgetItem *> selected = mPluginTableView->selectedItems();
    if (selected.isEmpty())
        return;
    // The row is kept by position, not by id, so after the reload the same index is selected; an
    // index past the new row count selects nothing.
    const int row = selected.constFirst()->row();
    // The manager's entries are live: take them again, then select the row anew.
    reloadTable();
    if (row < mPluginTableView->rowCount())
        mPluginTableView->selectRow(row);
}

} // namespace parley
