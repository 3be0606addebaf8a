#pragma once

// Answers the kit's alerts from a script and records every alert shown.
// Installed for its lifetime. Answers are taken in order; when the script is
// empty every alert gets `fallback` (the first button, unchecked).

#include "KCAlertPresenter.h"

#include <deque>
#include <vector>

namespace parley::test {

class ScriptedAlerts final : public KCAlertPresenter
{
public:
    ScriptedAlerts() { KCSetAlertPresenter(this); }
    ~ScriptedAlerts() override { KCSetAlertPresenter(nullptr); }
    ScriptedAlerts(const ScriptedAlerts &) = delete;
    ScriptedAlerts &operator=(const ScriptedAlerts &) = delete;

    // Queues the answer of the next alert.
    void answer(int button, bool checked = false) { mScript.push_back({button, checked, {}}); }
    // Queues the answer of the next alert with a text field.
    void answerText(int button, const QString &text) { mScript.push_back({button, false, text}); }

    KCAlertAnswer ask(const KCAlertRequest &request) override
    {
        shown.push_back(request);
        asked.push_back(request.key);
        if (whileAsked)
            whileAsked(request);
        return next();
    }
    void show(const KCAlertRequest &request, std::function<void(const KCAlertAnswer &)> done) override
    {
        shown.push_back(request);
        const KCAlertAnswer a = next();
        if (done)
            done(a);
    }

    void raise(const QString &key) override { raised.push_back(key); }

    // The keys of the alerts shown, in order.
    QStringList keys() const
    {
        QStringList out;
        for (const KCAlertRequest &r : shown)
            out << r.key;
        return out;
    }

    std::vector<KCAlertRequest> shown;
    // The keys of the alerts that were waited for (ask), in order.
    std::vector<QString> asked;
    KCAlertAnswer fallback{0, false, {}};
    // The keys of the alerts brought to the front, in order.
    std::vector<QString> raised;
    // Runs while an alert that is waited for (ask) is up, before it is
    // answered; the event loop turns in it as the dialog's own would.
    std::function<void(const KCAlertRequest &)> whileAsked;

private:
    KCAlertAnswer next()
    {
        if (mScript.empty())
            return fallback;
        const KCAlertAnswer a = mScript.front();
        mScript.pop_front();
        return a;
    }
    std::deque<KCAlertAnswer> mScript;
};

} // namespace parley::test
