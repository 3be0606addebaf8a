#pragma once

// The style of both applications: the platform's own, except that the
// standard icons every window with a menu bar asks for as it is made (the
// menu bar's overflow button) are read as the PNG files they are. Qt would
// otherwise offer those files to every image plug-in first, loading each
// plug-in and the libraries behind it (SVG, JPEG, ...) before the first window
// shows. Everything else is the base style's.

#include <QHash>
#include <QIcon>
#include <QProxyStyle>

class KCApplicationStyle : public QProxyStyle
{
public:
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;

    // Makes it the application's style; call once the application object exists.
    static void install();

private:
    // The base style's own picture files for an icon, read as PNG; a null
    // icon when this Qt has none under the expected names.
    static QIcon iconFromFiles(const QString &prefix);

    // By file-name prefix, read when first asked for (the UI thread's alone).
    mutable QHash<QString, QIcon> mOwnIcons;
};
