// A second process on a settings file, as the message box is beside the
// messenger: it loads the file given as its argument when it starts and then
// follows one command a line on its standard input, answering each with one
// line:
//   set KEY VALUE   stores the text VALUE       -> "ok" or "failed"
//   true KEY        stores the boolean true     -> "ok" or "failed"
//   remove KEY      removes the key             -> "ok" or "failed"
//   get KEY         what its own copy holds     -> the text, or "<none>"
//   sync            synchronize()               -> "ok" or "failed"
// End of input ends it.
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    parley::UserDefaults defaults(QString::fromLocal8Bit(argv[1]));
    QTextStream in(stdin);
    QTextStream out(stdout);
    for (QString line = in.readLine(); !line.isNull(); line = in.readLine()) {
        const QString command = line.section(QLatin1Char(' '), 0, 0);
        const QString key = line.section(QLatin1Char(' '), 1, 1);
        const QString value = line.section(QLatin1Char(' '), 2);
        bool done = false;
        if (command == QLatin1String("set"))
            done = defaults.setString(value, key);
        else if (command == QLatin1String("true"))
            done = defaults.setBool(true, key);
        else if (command == QLatin1String("remove"))
            done = defaults.removeObjectForKey(key);
        else if (command == QLatin1String("sync"))
            done = defaults.synchronize();
        if (command == QLatin1String("get")) {
            const QVariant held = defaults.objectForKey(key);
            out << (held.isValid() ? held.toString() : QStringLiteral("<none>")) << Qt::endl;
        } else {
            out << (done ? "ok" : "failed") << Qt::endl;
        }
    }
    return 0;
}
