/*
 * Shows a chain of DER certificates as a tree, with one top-level item per certificate in chain
 * order. Each item has labelled child rows, and the dialog widens to fit the contents up to a cap.
 */
#include "CertificateChainDialog.h"

#include "CertificateSummary.h"
#include "KCDefaultFont.h"
#include "Utils/KCUtilities.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QFontMetrics>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace parley::shell {

namespace {

using parley::localized::text;

QString dateText(const QDateTime &date)
{
    // An invalid date shows as empty text; valid dates are shown in local time.
    return date.isValid() ? date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

} // namespace

CertificateChainDialog::CertificateChainDialog(const QList<QByteArray> &chain, QWidget *parent)
    : QDialog(parent), mTree(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("CertificateChainDialog"));
    setWindowTitle(text("CertChainTitle"));
    setFont(GetDefaultFontOfSize(11));
    resize(560, 320);
    auto *layout = new QVBoxLayout(this);
    mTree->setColumnCount(2);
    mTree->setHeaderHidden(true);
    mTree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    for (const QByteArray &der : chain) {
        auto *item = new QTreeWidgetItem(mTree);
        const std::optional<CertificateSummary> summary = CertificateSummary::fromDer(der);
        if (!summary) {
            // An unreadable certificate keeps only this label, with no child rows and no spanned
            // column.
            item->setText(0, text("CertUnreadable"));
            continue;
        }
        item->setText(0, summary->subject);
        item->setFirstColumnSpanned(true);
        // The 32-byte fingerprint is 95 characters of "XX:" pairs. left(47) takes the first 16
        // pairs without their trailing colon, and mid(48) skips the colon at index 47.
        const std::pair<const char *, QString> rows[] = {
            {"CertSubject", summary->subject},
            {"CertIssuer", summary->issuer},
            {"CertValidFrom", dateText(summary->notBefore)},
            {"CertValidUntil", dateText(summary->notAfter)},
            // Two lines of sixteen bytes each.
            {"CertFingerprint", summary->sha256.left(47) + QLatin1Char('\n') + summary->sha256.mid(48)},
        };
        for (const auto &[key, value] : rows)
            new QTreeWidgetItem(item, QStringList{text(key), value});
    }
    mTree->expandAll();
    // Wide enough for the whole fingerprint, as far as the screen allows.
    mTree->resizeColumnToContents(0);
    mTree->resizeColumnToContents(1);
    // The width is both columns plus 60, capped at 900: 400 + 500 + 60 = 960 becomes 900. The
    // height stays 320.
    resize(qMin(900, mTree->columnWidth(0) + mTree->columnWidth(1) + 60), 320);
    layout->addWidget(mTree);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(text("OK"), QDialogButtonBox::AcceptRole);
    // Only the accept role is wired; closing the window rejects through QDialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

} // namespace parley::shell
