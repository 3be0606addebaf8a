#include "Trace.h"

#include "Log.h"

#include <QtGlobal>

namespace parley {

bool plTracing()
{
    // Read at each line: a test or a debugger may turn it on and off.
    const QByteArray value = qgetenv("PARLEY_TRACE");
    return !value.isEmpty() && value != "0";
}

void plTrace(const QString &line)
{
    if (plTracing())
        plLog(line);
}

} // namespace parley
