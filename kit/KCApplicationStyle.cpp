/*
 * A proxy style that answers the two toolbar extension icons by reading the common style's own PNG
 * files directly and leaves every other icon to the base style. standardIcon picks a file-name
 * prefix from the icon and the layout direction, iconFromFiles collects the files under that
 * prefix smallest first, and the result is cached by prefix on the first request.
 */
#include "KCApplicationStyle.h"

#include <QApplication>
#include <QDirIterator>
#include <QImageReader>
#include <QMap>
#include <QPixmap>
#include <QStyleOption>
#include <QWidget>

namespace {

// Where Qt's common style keeps the pictures of its standard icons, each file
// named <icon>-<size>.png.
const QString kCommonStyleImages = QStringLiteral(":/qt-project.org/styles/commonstyle/images");

} // namespace

// QApplication takes ownership of the style object, so it is never deleted here.
void KCApplicationStyle::install() { QApplication::setStyle(new KCApplicationStyle); }

QIcon KCApplicationStyle::iconFromFiles(const QString &prefix)
{
    // Smallest first, as the base style adds them. A plain walk of the folder:
    // name filters would cost more than the pictures.
    QMap<int, QString> bySize;
    for (QDirIterator files(kCommonStyleImages, QDir::Files); files.hasNext();) {
        const QString path = files.next();
        const QString name = files.fileName();
        if (!name.startsWith(prefix) || !name.endsWith(QLatin1String(".png")))
            continue;
        // "toolbar-ext-h-16.png" but not "toolbar-ext-h-rtl-16.png" for "toolbar-ext-h-".
        bool isNumber = false;
        // The text between the prefix and ".png" must parse as a whole number: for
        // "toolbar-ext-h-" the name "toolbar-ext-h-16.png" gives 16, while "rtl-16" fails and is
        // skipped.
        const int size = QStringView(name).sliced(prefix.size(), name.size() - prefix.size() - 4).toInt(&isNumber);
        if (isNumber)
            bySize.insert(size, path);
    }
    QIcon icon;
    for (const QString &path : std::as_const(bySize)) {
        QImageReader reader(path, "png");
        // With detection off and the format named, only the PNG reader is tried.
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
    // The option's direction wins when an option is given; without one the widget's layout
    // direction is used, else the application's.
    const bool rightToLeft = (option && option->direction == Qt::RightToLeft)
        || (!option && (widget ? widget->layoutDirection() : QGuiApplication::layoutDirection()) == Qt::RightToLeft);
    QString prefix;
    if (standardIcon == SP_ToolBarHorizontalExtensionButton)
        prefix = rightToLeft ? QStringLiteral("toolbar-ext-h-rtl-") : QStringLiteral("toolbar-ext-h-");
    else if (standardIcon == SP_ToolBarVerticalExtensionButton)
        prefix = QStringLiteral("toolbar-ext-v-");
    // Other icons leave the prefix null and go straight to the base style.
    if (!prefix.isNull()) {
        auto found = mOwnIcons.constFind(prefix);
        if (found == mOwnIcons.constEnd())
            found = mOwnIcons.insert(prefix, iconFromFiles(prefix));
        if (!found->isNull())
            return *found;
    }
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}
