#include "SourcePath.h"

namespace parley {

QString plSourcePath(const char *file)
{
    QString path = QString::fromUtf8(file ? file : "");
#ifdef PARLEY_SOURCE_TREE
    const QString tree = QStringLiteral(PARLEY_SOURCE_TREE);
    if (path.startsWith(tree))
        return path.mid(tree.size());
#endif
    if (path.startsWith(QLatin1Char('/')))
        return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // A build folder inside the tree names its sources from there ("../Parley/...").
    while (path.startsWith(QLatin1String("../")) || path.startsWith(QLatin1String("./")))
        path = path.mid(path.indexOf(QLatin1Char('/')) + 1);
    return path;
}

} // namespace parley
