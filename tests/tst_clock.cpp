// SPDX-License-Identifier: MIT
// The system clock's pause against an event dispatcher whose timers fire early, as Windows'
// timers may by the clock the pause's deadline reads.
#include "platform/Clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QtCore/private/qeventdispatcher_unix_p.h>

#include <atomic>
#include <memory>

namespace {

/** Unix's dispatcher, but every timer fires after a tenth of its interval. */
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
class EarlyTimers : public QAbstractEventDispatcherV2
{
public:
    bool processEvents(QEventLoop::ProcessEventsFlags flags) override { return m_inner->processEvents(flags); }
    void registerSocketNotifier(QSocketNotifier *notifier) override { m_inner->registerSocketNotifier(notifier); }
    void unregisterSocketNotifier(QSocketNotifier *notifier) override { m_inner->unregisterSocketNotifier(notifier); }
    void registerTimer(Qt::TimerId timerId, Duration interval, Qt::TimerType timerType, QObject *object) override
    {
        ++timersSet;
        m_inner->registerTimer(timerId, interval / 10, timerType, object);
    }
    bool unregisterTimer(Qt::TimerId timerId) override { return m_inner->unregisterTimer(timerId); }
    bool unregisterTimers(QObject *object) override { return m_inner->unregisterTimers(object); }
    QList<TimerInfoV2> timersForObject(QObject *object) const override { return m_inner->timersForObject(object); }
    Duration remainingTime(Qt::TimerId timerId) const override { return m_inner->remainingTime(timerId); }
#else
class EarlyTimers : public QAbstractEventDispatcher
{
public:
    bool processEvents(QEventLoop::ProcessEventsFlags flags) override { return m_inner->processEvents(flags); }
    void registerSocketNotifier(QSocketNotifier *notifier) override { m_inner->registerSocketNotifier(notifier); }
    void unregisterSocketNotifier(QSocketNotifier *notifier) override { m_inner->unregisterSocketNotifier(notifier); }
    void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject *object) override
    {
        ++timersSet;
        m_inner->registerTimer(timerId, interval / 10, timerType, object);
    }
    bool unregisterTimer(int timerId) override { return m_inner->unregisterTimer(timerId); }
    bool unregisterTimers(QObject *object) override { return m_inner->unregisterTimers(object); }
    QList<TimerInfo> registeredTimers(QObject *object) const override { return m_inner->registeredTimers(object); }
    int remainingTime(int timerId) override { return m_inner->remainingTime(timerId); }
#endif
    void wakeUp() override { m_inner->wakeUp(); }
    void interrupt() override { m_inner->interrupt(); }

    std::atomic<int> timersSet = 0;

private:
    std::unique_ptr<QEventDispatcherUNIX> m_inner = std::make_unique<QEventDispatcherUNIX>();
};

EarlyTimers *earlyTimers = nullptr;
constexpr int WatchdogMs = 30'000;

} // namespace

class TestClock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pauseOutlastsATimerThatFiresEarly()
    {
        // Only the pause's own timer can end it here; were it not set again after firing early,
        // the pause would wait for an event that never comes, so a watchdog wakes it at last.
        QSemaphore done;
        std::unique_ptr<QThread> watchdog(QThread::create([&done] {
            if (!done.tryAcquire(1, WatchdogMs))
                earlyTimers->wakeUp();
        }));
        watchdog->start();
        const int before = earlyTimers->timersSet;
        Sleep(1000);
        const int set = earlyTimers->timersSet - before;
        done.release();
        watchdog->wait();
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
