#pragma once

// One of the interfaces the application controller calls (see
// ShellWindows.h). Main thread only.

#include <QString>
#include <QVariantMap>

class QWidget;

namespace parley::shell {

// Pop-up notices.
class ToasterManager
{
public:
    virtual ~ToasterManager() = default;
    virtual void showToasterWindow(const QString &type, const QString &buddyString, const QString &text,
                                   QWidget *popWindow, const QString &url, const QVariantMap &userInfo) = 0;
    // The count notices: "MEMOCNT" or "MAIL" with {"count"}.
    virtual void showToasterWindow(const QString &type, const QVariantMap &userInfo) = 0;
    // Whether a shown notice owns that window.
    virtual bool isToastWindow(const QWidget *window) = 0;
    // Closes every notice.
    virtual void reset() = 0;
    // Closes the notices of that type that bring that window forward: what
    // they tell is there now.
    virtual void closeToasterWindows(const QString &, const QWidget *) {}
};

} // namespace parley::shell
