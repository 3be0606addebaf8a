// A program that ends while a background job still writes: it starts a job
// that waits until the program has begun to end (its application object is
// going), then writes the file given as its argument, and returns from main
// without running its event loop. The file is whole afterwards only when the
// program's end waited for the job.
#include "BackgroundJob.h"

#include <QCoreApplication>
#include <QFile>

#include <future>

namespace {

std::promise<void> gEnding;

// Added after the job started: the application object calls its routines
// last added first, so this one runs before the jobs are waited for.
void programEnds() { gEnding.set_value(); }

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    std::shared_future<void> ending = gEnding.get_future().share();
    parley::BackgroundJob::run(
        &app,
        [path, ending] {
            ending.wait();
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                return false;
            // Several writes, so that a program ending under them leaves a
            // short file, or none.
            const QByteArray line(1024, 'x');
            for (int i = 0; i < 1024; ++i)
                if (file.write(line) != line.size() || !file.flush())
                    return false;
            return file.write("end\n") == 4;
        },
        [](bool) {});
    qAddPostRoutine(programEnds);
    return 0;
}
