// The main of the window benchmarks: widgets need an application, and they run
// offscreen so that no display is needed and none is touched.

#include "BenchRun.h"
#include "BenchThreadWarnings.h"

#include <QApplication>

int main(int argc, char **argv)
{
    parley::bench::failOnQtThreadWarnings();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return parley::bench::runBenchmarks(argc, argv);
}
