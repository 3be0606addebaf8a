/*
 * Builds a window-modal dialog that asks for a mail domain and ends with 1 or 0, after which the
 * caller reads domain(). The constructor lays out the widgets and wires OK to addDomainAction and
 * Cancel to cancelDomainAction. resetDataAction sets the localized texts and empties the field, so
 * calling it again readies the sheet for another use.
 */
#include "DomainSheet.h"

#include "Log.h"
#include "Utils/KCUtilities.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace parley::shell {

DomainSheet::DomainSheet(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DomainSheet"));
    setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(this);
    domainMsgField = new QLabel(this);
    domainMsgField->setWordWrap(true);
    domainField = new QLineEdit(this);
    domainField->setObjectName(QStringLiteral("domainField"));
    domainOKButton = new QPushButton(this);
    domainOKButton->setObjectName(QStringLiteral("domainOKButton"));
    domainOKButton->setDefault(true);
    domainCancelButton = new QPushButton(this);
    domainCancelButton->setObjectName(QStringLiteral("domainCancelButton"));
    layout->addWidget(domainMsgField);
    layout->addWidget(domainField);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(domainCancelButton);
    buttons->addWidget(domainOKButton);
    layout->addLayout(buttons);
    connect(domainOKButton, &QPushButton::clicked, this, &DomainSheet::addDomainAction);
    connect(domainCancelButton, &QPushButton::clicked, this, &DomainSheet::cancelDomainAction);
    // The call that readies a reused sheet also fills in the texts the first time the sheet is
    // shown.
    resetDataAction();
}

void DomainSheet::resetDataAction()
{
    setWindowTitle(KCLocalizedString(QStringLiteral("ParleyTitle")));
    domainMsgField->setText(KCLocalizedString(QStringLiteral("ValidDomain")));
    domainOKButton->setText(KCLocalizedString(QStringLiteral("OK")));
    domainCancelButton->setText(KCLocalizedString(QStringLiteral("Cancel")));
    domainField->clear();
}

void DomainSheet::addDomainAction()
{
    // A domain is one word: a blank or an "@" would make a broken ID.
    const QString typed = domain();
    // The check runs on the trimmed text: " ab " passes as "ab", while "a b" or "me@x" fails. A
    // failure only logs and leaves the sheet open for another try.
    if (typed.isEmpty() || typed.contains(QLatin1Char('@')) || typed.contains(QRegularExpression(QStringLiteral("\\s")))) {
        plLog(QStringLiteral("error"));
        return;
    }
    done(1);
}

void DomainSheet::cancelDomainAction() { done(0); }

QString DomainSheet::domain() const { return domainField->text().trimmed(); }

} // namespace parley::shell
