// SPDX-License-Identifier: MIT
// The system clock's pause against event dispatchers whose timers fire early, as Windows'
// timers may by the clock the pause's deadline reads.
#include "platform/base/Clock.h"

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

// Qt 6.8 gave the dispatcher's timer calls new types.
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
using Dispatcher = QAbstractEventDispatcherV2;
using TimerId = Qt::TimerId;
using Interval = QAbstractEventDispatcher::Duration;
using TimerEntry = QAbstractEventDispatcher::TimerInfoV2;
int number(TimerId id) { return qToUnderlying(id); }
TimerEntry timerInfo(int id, Interval interval, Qt::TimerType type) { return {interval, TimerId(id), type}; }
#else
using Dispatcher = QAbstractEventDispatcher;
using TimerId = int;
using Interval = qint64;
using TimerEntry = QAbstractEventDispatcher::TimerInfo;
int number(TimerId id) { return id; }
TimerEntry timerInfo(int id, Interval interval, Qt::TimerType type) { return {id, int(interval), type}; }
#endif

/**
 * Unix's dispatcher, but every timer fires after a tenth of its interval. Posted, a timer reaches
 * its object as Windows' dispatcher delivers a precise timer: its thread posts the timer event and
 * wakes the loop, the pass that wakes returns, and the next pass sends the event first and then
 * waits for more.
 */
class EarlyTimers : public Dispatcher
{
public:
    bool processEvents(QEventLoop::ProcessEventsFlags flags) override { return m_inner->processEvents(flags); }
    void registerSocketNotifier(QSocketNotifier *notifier) override { m_inner->registerSocketNotifier(notifier); }
    void unregisterSocketNotifier(QSocketNotifier *notifier) override { m_inner->unregisterSocketNotifier(notifier); }
    void registerTimer(TimerId timerId, Interval interval, Qt::TimerType timerType, QObject *object) override
    {
        ++timersSet;
        m_inner->registerTimer(timerId, interval / 10, timerType, posted ? &m_poster : object);
        m_timers.insert(number(timerId), {object, interval, timerType});
    }
    bool unregisterTimer(TimerId timerId) override
    {
        if (QObject *object = m_timers.take(number(timerId)).object)
            QCoreApplication::removePostedEvents(object, QEvent::Timer);
        return m_inner->unregisterTimer(timerId);
    }
    bool unregisterTimers(QObject *object) override
    {
        for (const TimerEntry &timer : timersOf(object))
            unregisterTimer(timer.timerId);
        return true;
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QList<TimerEntry> timersForObject(QObject *object) const override { return timersOf(object); }
    Duration remainingTime(TimerId timerId) const override { return m_inner->remainingTime(timerId); }
#else
    QList<TimerEntry> registeredTimers(QObject *object) const override { return timersOf(object); }
    int remainingTime(int timerId) override { return m_inner->remainingTime(timerId); }
#endif
    QList<TimerEntry> timersOf(QObject *object) const
    {
        QList<TimerEntry> timers;
        for (auto it = m_timers.cbegin(); it != m_timers.cend(); ++it) {
            if (it->object == object)
                timers += timerInfo(it.key(), it->interval, it->type);
        }
        return timers;
    }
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
        Interval interval{};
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
