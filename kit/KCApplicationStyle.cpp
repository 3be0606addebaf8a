#include "KCApplicationStyle.h"

#include <QApplication>
#include <QDir>
#include <QImageReader>
#include <QMap>
#include <QPixmap>
#include <QRegularExpression>
#include <QStyleOption>
#include <QWidget>

namespace {

// Where Qt's common style keeps the pictures of its standard icons, each file
// named <icon>-<size>.png.
const QString kCommonStyleImages = QStringLiteral(":/qt-project.org/styles/commonstyle/images/");

} // namespace

KCApplicationStyle::KCApplicationStyle()
    : mExtensionHorizontal(iconFromFiles(QStringLiteral("toolbar-ext-h-"))),
      mExtensionHorizontalRightToLeft(iconFromFiles(QStringLiteral("toolbar-ext-h-rtl-"))),
      mExtensionVertical(iconFromFiles(QStringLiteral("toolbar-ext-v-")))
{
}

void KCApplicationStyle::install() { QApplication::setStyle(new KCApplicationStyle); }

QIcon KCApplicationStyle::iconFromFiles(const QString &prefix)
{
    static const QRegularExpression sizeSuffix(QStringLiteral("^(\\d+)\\.png$"));
    // Smallest first, as the base style adds them.
    QMap<int, QString> bySize;
    const QDir folder(kCommonStyleImages);
    for (const QString &name : folder.entryList({prefix + QStringLiteral("*.png")}, QDir::Files)) {
        // "toolbar-ext-h-16.png" but not "toolbar-ext-h-rtl-16.png" for "toolbar-ext-h-".
        const QRegularExpressionMatch match = sizeSuffix.match(name.mid(prefix.size()));
        if (match.hasMatch())
            bySize.insert(match.captured(1).toInt(), folder.filePath(name));
    }
    QIcon icon;
    for (const QString &path : std::as_const(bySize)) {
        QImageReader reader(path, "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QIcon KCApplicationStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option,
                                       const QWidget *widget) const
{
    const bool rightToLeft = (option && option->direction == Qt::RightToLeft)
        || (!option && (widget ? widget->layoutDirection() : QGuiApplication::layoutDirection()) == Qt::RightToLeft);
    const QIcon *own = nullptr;
    if (standardIcon == SP_ToolBarHorizontalExtensionButton)
        own = rightToLeft ? &mExtensionHorizontalRightToLeft : &mExtensionHorizontal;
    else if (standardIcon == SP_ToolBarVerticalExtensionButton)
        own = &mExtensionVertical;
    if (own && !own->isNull())
        return *own;
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}
