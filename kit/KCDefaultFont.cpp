#include "KCDefaultFont.h"

#include <QFontDatabase>
#include <QStringList>

#include <fontconfig/fontconfig.h>

#include <mutex>
#include <thread>

namespace {

// The worker reading the font configuration, joined by the first lookup (or
// at exit when there was none).
struct FontConfigurationReader {
    std::mutex mutex;
    std::thread thread;

    void start()
    {
        const std::lock_guard lock(mutex);
        // Qt's font database reads the configuration through FcInit too:
        // once loaded here, that call finds it and returns at once. A
        // long-lived worker with nothing to flush: joined by the first font
        // lookup, or else by this static's destructor at exit.
        if (!thread.joinable())
            thread = std::thread([] { FcInit(); });
    }
    void wait()
    {
        const std::lock_guard lock(mutex);
        if (thread.joinable())
            thread.join();
    }
    ~FontConfigurationReader() { wait(); }
};

FontConfigurationReader &reader()
{
    static FontConfigurationReader instance;
    return instance;
}

// Gothic faces with Hangul, best first.
constexpr const char *kPreferredFamilies[] = {"NanumGothic", "Noto Sans CJK KR", "Noto Sans KR", "UnDotum"};

QString interfaceFamily()
{
    static const QString family = [] {
        reader().wait();
        const QStringList installed = QFontDatabase::families();
        for (const char *candidate : kPreferredFamilies) {
            if (installed.contains(QLatin1String(candidate)))
                return QString::fromLatin1(candidate);
        }
        return QString();
    }();
    return family;
}

} // namespace

QFont GetDefaultFontOfSize(qreal pointSize)
{
    QFont font = interfaceFamily().isEmpty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont)
                                             : QFont(interfaceFamily());
    if (pointSize > 0)
        font.setPointSizeF(pointSize);
    return font;
}

void KCSubstituteMessageFaces()
{
    static const bool done = [] {
        const QString family = GetDefaultFontOfSize(0).family();
        for (const char *face : {"AppleGothic", "Gulim"})
            QFont::insertSubstitution(QLatin1String(face), family);
        return true;
    }();
    (void)done;
}

void KCStartReadingFontConfiguration() { reader().start(); }
