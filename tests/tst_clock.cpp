// SPDX-License-Identifier: MIT
// The system clock's pause against event dispatchers whose timers fire early, as Windows'
// timers may by the clock the pause's deadline reads.
#include "platform/Clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QHash>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QTimerEvent>
#include <QtCore/private/qeventdispatcher_unix_p.h>

#include <atomic>
#include <memory>

namespace {

/**
 * Unix's dispatcher, but every timer fires after a tenth of its interval. Posted, a timer reaches
 * its object as Windows' dispatcher delivers a precise timer: its thread posts the timer event and
 * wakes the loop, the pass that wakes returns, and the next pass sends the event first and then
 * waits for more.
 */
class EarlyTimers : public QAbstractEventDispatcher
{
public:
    bool processEvents(QEventLoop::ProcessEventsFlags flags) override { return m_inner->processEvents(flags); }
    void registerSocketNotifier(QSocketNotifier *notifier) override { m_inner->registerSocketNotifier(notifier); }
    void unregisterSocketNotifier(QSocketNotifier *notifier) override { m_inner->unregisterSocketNotifier(notifier); }
    void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject *object) override
    {
        ++timersSet;
        m_inner->registerTimer(timerId, interval / 10, timerType, posted ? &m_poster : object);
        m_timers.insert(timerId, {object, int(interval), timerType});
    }
    bool unregisterTimer(int timerId) override
    {
        if (QObject *object = m_timers.take(timerId).object)
            QCoreApplication::removePostedEvents(object, QEvent::Timer);
        return m_inner->unregisterTimer(timerId);
    }
    bool unregisterTimers(QObject *object) override
    {
        for (const TimerInfo &timer : registeredTimers(object))
            unregisterTimer(timer.timerId);
        return true;
    }
    QList<TimerInfo> registeredTimers(QObject *object) const override
    {
        QList<TimerInfo> timers;
        for (auto it = m_timers.cbegin(); it != m_timers.cend(); ++it) {
            if (it->object == object)
                timers += TimerInfo(it.key(), it->interval, it->type);
        }
        return timers;
    }
    int remainingTime(int timerId) override { return m_inner->remainingTime(timerId); }
    // The wake that comes with a posted timer is spent by the pass that fired it, as Windows'
    // loop takes its wake-up message and returns.
    void wakeUp() override
    {
        if (!m_posting)
            m_inner->wakeUp();
    }
    void interrupt() override { m_inner->interrupt(); }

    std::atomic<int> timersSet = 0;
    bool posted = false;

private:
    /** Receives the inner timers and posts each to the object that set it. */
    class Poster : public QObject
    {
    public:
        explicit Poster(EarlyTimers &owner) : m_owner(owner) {}

    protected:
        void timerEvent(QTimerEvent *event) override
        {
            QObject *object = m_owner.m_timers.value(event->timerId()).object;
            if (!object)
                return;
            m_owner.m_posting = true;
            QCoreApplication::postEvent(object, new QTimerEvent(event->timerId()));
            m_owner.m_posting = false;
        }

    private:
        EarlyTimers &m_owner;
    };

    std::unique_ptr<QEventDispatcherUNIX> m_inner = std::make_unique<QEventDispatcherUNIX>();
    struct Timer
    {
        QObject *object = nullptr;
        int interval = 0;
        Qt::TimerType type = Qt::CoarseTimer;
    };

    QHash<int, Timer> m_timers;
    Poster m_poster{*this};
    std::atomic<bool> m_posting = false;
};

EarlyTimers *earlyTimers = nullptr;
constexpr int WatchdogMs = 30'000;

} // namespace

class TestClock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pauseOutlastsATimerThatFiresEarly_data()
    {
        QTest::addColumn<bool>("posted");
        QTest::newRow("timer sent in the pass that wakes") << false;
        QTest::newRow("timer posted, sent by the next pass") << true;
    }

    void pauseOutlastsATimerThatFiresEarly()
    {
        QFETCH(bool, posted);
        earlyTimers->posted = posted;
        // Only the pause's own timer can end it here; were it not set again after firing early,
        // the pause would wait for an event that never comes, so a watchdog wakes it at last.
        QSemaphore done;
        std::atomic<bool> woken = false;
        std::unique_ptr<QThread> watchdog(QThread::create([&done, &woken] {
            if (!done.tryAcquire(1, WatchdogMs)) {
                woken = true;
                earlyTimers->wakeUp();
            }
        }));
        watchdog->start();
        const int before = earlyTimers->timersSet;
        Sleep(1000);
        const int set = earlyTimers->timersSet - before;
        done.release();
        watchdog->wait();
        earlyTimers->posted = false;
        QVERIFY2(!woken, "only the watchdog ended the pause");
        QVERIFY2(set >= 2, qPrintable(QStringLiteral("the pause set its timer %1 time(s)").arg(set)));
    }
};

int main(int argc, char *argv[])
{
    earlyTimers = new EarlyTimers;
    QCoreApplication::setEventDispatcher(earlyTimers);
    QCoreApplication app(argc, argv);
    TestClock test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_clock.moc"
