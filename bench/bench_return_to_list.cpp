// Return to the buddy list: the messenger as main() assembles it
// (ParleyProgram) signs in to the local service from its login form, and the
// time is taken from the Return in the password field to the first paint of
// the buddy list that shows a buddy's row, beside the time to the sign-in's
// completion ("ParleyLoginCompleted"). The account has `--buddies` buddies
// (20 by default) in 4 groups, none of them online: nothing but the sign-in
// itself moves the list. After each sample the program signs out, and the
// next Return is pressed in the same process 3 s later, as a user signs in
// again (the first sample, in a fresh home folder, also expands every group).
//
// The program runs itself as a child with a home folder and a session bus of
// its own, offscreen unless QT_QPA_PLATFORM says otherwise. Output: JSON lines.
//
//   bench_return_to_list [--runs N] [--buddies N]
#include "BenchLocalService.h"
#include "BenchMessenger.h"
#include "BenchSmoke.h"
#include "BenchThreadWarnings.h"

#include "BuddyList/BuddyListDataSource.h"
#include "BuddyList/BuddyListModel.h"
#include "BuddyList/BuddyListWindow.h"
#include "BuddyList/KCOutlineView.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "ParleyProgram.h"
#include "Shell/App/AppController.h"
#include "Shell/MainWindow/MainWindow.h"
#include "Shell/SignIn/LoginView.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

using parley::bench::spin;

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void print(const QJsonObject &line)
{
    std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1.0 : values[values.size() / 2];
}

// Stamps the end of the first paint of the outline that shows a buddy's row.
class FirstBuddyRowPaint : public QObject
{
public:
    FirstBuddyRowPaint(parley::BuddyListDataSource &list, parley::shell::MainWindow &window)
        : mList(list), mWindow(window)
    {
    }
    qint64 at = 0;
    void reset() { at = 0; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && at == 0 && showsABuddyRow())
            // Stamped once this paint, and the flush after it, are done.
            QTimer::singleShot(0, this, [this] {
                if (at == 0)
                    at = monotonicNs();
            });
        return false;
    }

private:
    bool showsABuddyRow() const
    {
        parley::KCOutlineView *view = mList.mBuddyListView();
        const parley::BuddyListModel *model = mList.model();
        if (!view || !model || !mWindow.isShowingBuddyView() || !view->isVisible())
            return false;
        const QRect shown = view->viewport()->rect();
        for (int g = 0; g < model->rowCount(); ++g) {
            const QModelIndex group = model->index(g, 0);
            if (model->rowCount(group) > 0 && view->isExpanded(group)
                && view->visualRect(model->index(0, 0, group)).intersects(shown))
                return true;
        }
        return false;
    }

    parley::BuddyListDataSource &mList;
    parley::shell::MainWindow &mWindow;
};

int runChild(int argc, char **argv, int runs)
{
    QApplication app(argc, argv);
    const std::unique_ptr<parley::ParleyProgram> messenger = parley::bench::startMessenger();
    if (!messenger)
        return 1;
    parley::ParleyProgram &program = *messenger;
    parley::shell::AppController &controller = program.controller();
    parley::shell::MainWindow *window = controller.window();
    parley::BuddyListDataSource &list = program.buddyList().dataSource();
    FirstBuddyRowPaint painted(list, *window);
    list.mBuddyListView()->viewport()->installEventFilter(&painted);
    qint64 completedAt = 0;
    parley::NotificationCenter::defaultCenter().addObserver(
        &painted, QLatin1String(parley::notifications::kLoginCompleted), nullptr,
        [&completedAt](const parley::Notification &) {
            if (completedAt == 0)
                completedAt = monotonicNs();
        });

    QJsonArray toList;
    QJsonArray toCompletion;
    for (int i = 0; i < runs; ++i) {
        parley::shell::LoginView *login = controller.loginView();
        // After a sign-out, the form comes back through "sign in again", and
        // its password field is empty.
        if (login->selectedTab() == parley::shell::LoginView::SignedOutTab)
            login->loginAgainButton->click();
        login->passwordField->setText(QStringLiteral("alice-pw"));
        if (!spin([&] { return login->selectedTab() == parley::shell::LoginView::FormTab && login->loginButton->isEnabled(); },
                  20000)) {
            std::fprintf(stderr, "bench_return_to_list: the login form is not ready\n");
            return 1;
        }
        login->passwordField->setFocus();
        painted.reset();
        completedAt = 0;
        const qint64 returnAt = monotonicNs();
        QTest::keyClick(login->passwordField, Qt::Key_Return);
        if (!spin([&] { return painted.at != 0; }, 30000)) {
            std::fprintf(stderr, "bench_return_to_list: no buddy row was drawn\n");
            return 1;
        }
        toList.append(double(painted.at - returnAt) / 1e6);
        toCompletion.append(completedAt ? double(completedAt - returnAt) / 1e6 : -1.0);
        controller.signInFlow().logoutAction();
        if (!spin([&] { return !window->isShowingBuddyView() && !controller.loginStatus(); }, 20000)) {
            std::fprintf(stderr, "bench_return_to_list: the sign-out did not end\n");
            return 1;
        }
        // A user's next sign-in does not follow the sign-out at once: the
        // list's refresh after the sign-out (at most 2 s of timers) is over.
        spin([] { return false; }, 3000);
    }
    print({{"toListMs", toList}, {"toCompletionMs", toCompletion}});
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    parley::bench::failOnQtThreadWarnings();
    int runs = parley::bench::sized(7, 1);
    int buddies = 20;
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--runs") == 0)
            runs = std::max(1, QByteArray(argv[i + 1]).toInt());
        else if (qstrcmp(argv[i], "--buddies") == 0)
            buddies = std::max(1, QByteArray(argv[i + 1]).toInt());
    }
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--child") == 0)
            return runChild(argc, argv, runs);

    QCoreApplication app(argc, argv);
    const parley::bench::TestCertificates certificates;
    if (!certificates.ok) {
        std::fprintf(stderr, "bench_return_to_list: no certificates (openssl)\n");
        return 1;
    }
    // The service writes the endpoints file the messenger reads (its hosts,
    // ports and time-outs), as scripts/run has it do.
    QTemporaryDir home;
    const QString endpoints = home.filePath(QStringLiteral("endpoints.conf"));
    const QString data = home.filePath(QStringLiteral("data.json"));
    QFile file(data);
    if (!file.open(QIODevice::WriteOnly) || file.write(parley::bench::dataFile(buddies, 4)) < 0)
        return 1;
    file.close();
    QProcess service;
    service.start(QStringLiteral(LOCALSERVICE_PROGRAM), {"--data", data, "--endpoints", endpoints, "--cert-chain",
                                                         certificates.chain, "--key", certificates.key});
    if (!service.waitForReadyRead(60000)) {
        std::fprintf(stderr, "bench_return_to_list: the local service did not start\n");
        return 1;
    }

    QProcess bus;
    const QString busAddress = parley::bench::startPrivateBus(bus);

    QProcessEnvironment environment = parley::bench::messengerEnvironment(home.path(), endpoints, busAddress);
    environment.insert(QStringLiteral("PARLEY_PASSWORD"), QStringLiteral("alice-pw"));

    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), QStringLiteral("--runs"), QString::number(runs)});
    const bool finished = child.waitForFinished(60000 + runs * 30000);
    bus.kill();
    bus.waitForFinished(2000);
    service.kill();
    service.waitForFinished(5000);
    if (!finished || child.exitCode() != 0) {
        child.kill();
        std::fprintf(stderr, "bench_return_to_list: the messenger failed: %s\n",
                     child.readAllStandardError().right(2000).constData());
        return 1;
    }
    QJsonObject report;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n'))
        if (line.startsWith('{'))
            report = QJsonDocument::fromJson(line).object();
    const auto values = [&](const char *key) {
        std::vector<double> out;
        for (const QJsonValue &v : report.value(QLatin1String(key)).toArray())
            out.push_back(v.toDouble());
        return out;
    };
    const std::vector<double> toList = values("toListMs");
    const std::vector<double> toCompletion = values("toCompletionMs");
    print({{"benchmark", "return_to_first_buddy_row"},
           {"platform", environment.value(QStringLiteral("QT_QPA_PLATFORM"))},
           {"buddies", buddies},
           {"runs", int(toList.size())},
           {"median_ms", median(toList)},
           {"min_ms", toList.empty() ? -1.0 : *std::min_element(toList.begin(), toList.end())},
           {"max_ms", toList.empty() ? -1.0 : *std::max_element(toList.begin(), toList.end())},
           {"median_to_signin_completed_ms", median(toCompletion)},
           {"samples_ms", report.value(QStringLiteral("toListMs"))}});
    return 0;
}
