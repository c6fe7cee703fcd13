// SPDX-License-Identifier: MIT
// Start-up figures of the game against two yardsticks, measured on the same X server in
// interleaved rounds, so that load from elsewhere falls on every program alike: wall time to
// the first painted window, CPU time at that moment, peak RSS, and CPU used while idle.
// Usage: pendrix_bench_figures <game> <bare window> <text window> [rounds]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

// Compared with a pixel masked to its low 24 bits, so no alpha or padding byte may be added here:
// 16, 224 and 128 are 0x10, 0xE0 and 0x80.
constexpr uint32_t BoardPixel = 0x10E080; // red 16, green 224, blue 128, as the X server stores it

/** Looks at the X server directly, so polling costs a millisecond, not a process start. */
class XServer
{
public:
    // m_c is declared before m_root and so is initialised first, which the root lookup needs;
    // swapping the two fields would make it read an unset connection.
    XServer() : m_c(xcb_connect(nullptr, nullptr)), m_root(xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root)
    {
        const char name[] = "_NET_WM_PID";
        // The length leaves out the closing NUL, 11 bytes here, and the 0 asks the server to
        // create the atom if no client has used it yet.
        auto *reply = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, sizeof name - 1, name), nullptr);
        m_pidAtom = reply->atom;
        free(reply);
    }
    ~XServer() { xcb_disconnect(m_c); }

    /** The mapped window of this process whose top-left pixel shows the board colour. */
    bool painted(qint64 pid)
    {
        // Two levels reach a program's window both directly under the root and inside a frame that
        // a window manager has put around it. The checks run from the process id to the pixel, so
        // an image is requested only of this process's viewable windows.
        for (xcb_window_t w : windows(m_root, 2)) {
            if (windowPid(w) == pid && isViewable(w) && topLeftPixel(w) == BoardPixel)
                return true;
        }
        return false;
    }

private:
    // Lists each child followed by its own children, down to the given depth. A window can vanish
    // between being listed and being queried; its missing reply then gives an empty list and the
    // walk goes on.
    std::vector<xcb_window_t> windows(xcb_window_t parent, int depth)
    {
        std::vector<xcb_window_t> all;
        auto *tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, parent), nullptr);
        if (!tree)
            return all;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            all.push_back(children[i]);
            if (depth > 1) {
                const auto below = windows(children[i], depth - 1);
                all.insert(all.end(), below.begin(), below.end());
            }
        }
        // The children array lies inside the reply, so the reply is freed only after the loop has
        // copied the ids.
        free(tree);
        return all;
    }

    // Returns -1 for a window that is gone or carries no process id, which matches no running
    // process. The property is requested as one 32-bit unit, but the reply's length is in bytes,
    // hence the 4.
    qint64 windowPid(xcb_window_t w)
    {
        auto *reply = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, w, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        qint64 pid = -1;
        if (reply && xcb_get_property_value_length(reply) == 4)
            pid = *static_cast<uint32_t *>(xcb_get_property_value(reply));
        free(reply);
        return pid;
    }

    bool isViewable(xcb_window_t w)
    {
        auto *reply = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr);
        const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        free(reply);
        return viewable;
    }

    uint32_t topLeftPixel(xcb_window_t w)
    {
        auto *reply = xcb_get_image_reply(
            m_c, xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, 1, 1, ~0u), nullptr);
        uint32_t pixel = 0;
        // The mask drops the top byte, so 0xFF10E080 compares as 0x10E080. A failed request leaves
        // 0, which differs from the board colour, and the polling simply continues.
        if (reply && xcb_get_image_data_length(reply) >= 4)
            pixel = *reinterpret_cast<uint32_t *>(xcb_get_image_data(reply)) & 0xFFFFFF;
        free(reply);
        return pixel;
    }

    xcb_connection_t *m_c;
    xcb_window_t m_root;
    xcb_atom_t m_pidAtom = 0;
};

// These rounds start every program like the others, but main drops their samples, so the cost of a
// first load from disk stays out of the figures.
constexpr int WarmUpRounds = 2;
constexpr int SettleMs = 1000; // peak RSS is taken this long after the first paint

struct Sample
{
    double wallMs = 0;
    double cpuMs = 0;
    double peakRssKiB = 0;
};

// main fills this by position with name, path and an empty sample list, so the order of the first
// three fields matters.
struct Program
{
    const char *name;
    QString path;
    std::vector<Sample> samples;
    double idleCpuMs = 0;
};

// The field name must include its colon. A line such as "VmHWM:   51234 kB" is cut to "51234 kB"
// and gives 51234. The result is empty if the process is gone or has no such line.
std::optional<qint64> statusKiB(qint64 pid, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return std::nullopt;
}

/** CPU time of all live threads, to the nanosecond: utime and stime come in 10 ms ticks. */
double cpuMs(qint64 pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    double ns = 0;
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks + QLatin1Char('/') + task + QStringLiteral("/schedstat"));
        // The first number in schedstat is the thread's time on the CPU in nanoseconds, so
        // "48210000 1200 35" adds 48.21 ms. A thread that ends between the listing and the opening
        // is skipped.
        if (schedstat.open(QIODevice::ReadOnly))
            ns += schedstat.readAll().split(' ').value(0).toDouble();
    }
    return ns / 1e6;
}

/** One start of a fresh copy, in a directory of its own (the game writes its record file there). */
Sample startOnce(XServer &x, const QString &program, double *idleCpuMs = nullptr)
{
    // Declared before the process, so it is destroyed after it, and the folder is removed once the
    // program has ended.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("program"));
    QFile::copy(program, copy);
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    Sample s;
    QElapsedTimer timer;
    // Started before the launch, so wall time includes creating the process and loading its
    // libraries.
    timer.start();
    process.start(copy, {});
    if (!process.waitForStarted()) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(program));
        std::exit(1);
    }
    const qint64 pid = process.processId();
    while (!x.painted(pid)) {
        if (timer.elapsed() > 20000 || process.state() != QProcess::Running) {
            std::fprintf(stderr, "%s showed no painted window within 20 s\n", qPrintable(program));
            std::exit(1);
        }
        QThread::usleep(500);
    }
    // Wall time is taken first, so that reading /proc for the CPU figure does not count towards
    // it.
    s.wallMs = timer.nsecsElapsed() / 1e6;
    s.cpuMs = cpuMs(pid);
    QThread::msleep(SettleMs);
    s.peakRssKiB = double(statusKiB(pid, "VmHWM:").value_or(0));
    // Only main's last pass asks for this. The window opens about two seconds after the first
    // paint, and the difference of two readings leaves start-up's own CPU time out.
    if (idleCpuMs) {
        QThread::sleep(1);
        const double before = cpuMs(pid);
        QThread::sleep(10);
        *idleCpuMs = cpuMs(pid) - before;
    }
    process.kill();
    // Waiting for the end keeps a dying program from overlapping the next start.
    process.waitForFinished();
    return s;
}

struct Spread
{
    double min, median, max;
};

// Sorts a copy of one field, chosen by member pointer, and needs at least one sample. With 25
// values the median is v[12]; with 4 it is the mean of v[1] and v[2].
Spread spread(const std::vector<Sample> &samples, double Sample::*field)
{
    std::vector<double> v;
    for (const Sample &s : samples)
        v.push_back(s.*field);
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {v.front(), median, v.back()};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fputs("usage: pendrix_bench_figures <game> <bare window> <text window> [rounds]\n", stderr);
        return 2;
    }
    // At least one round is kept, even for 0 or text that is no number, because spread needs a
    // sample.
    const int rounds = argc > 4 ? std::max(1, atoi(argv[4])) : 25;
    std::vector<Program> programs = {{"Pendrix", QString::fromLocal8Bit(argv[1]), {}},
                                     {"bare window", QString::fromLocal8Bit(argv[2]), {}},
                                     {"bare + label + buttons", QString::fromLocal8Bit(argv[3]), {}}};
    XServer x;
    // Each round starts every program once, in an order that rotates from round to round.
    for (int round = -WarmUpRounds; round < rounds; ++round) {
        for (size_t i = 0; i < programs.size(); ++i) {
            // Adding WarmUpRounds keeps the index from going negative: round -2 runs programs 0,
            // 1, 2, round -1 runs 1, 2, 0 and round 0 runs 2, 0, 1.
            Program &p = programs[(size_t(round + WarmUpRounds) + i) % programs.size()];
            const Sample s = startOnce(x, p.path);
            if (round >= 0)
                p.samples.push_back(s);
        }
        if (round >= 0)
            std::fprintf(stderr, "\rround %d of %d", round + 1, rounds);
    }
    std::fputs("\n", stderr);
    // Idle CPU comes from one extra start of each program, whose start-up sample is discarded, so
    // the long wait does not stretch the rounds.
    for (Program &p : programs)
        startOnce(x, p.path, &p.idleCpuMs);

    std::printf("Start-up, %d interleaved rounds after %d warm-up rounds, same X server\n", rounds,
                WarmUpRounds);
    std::printf("%-24s %-26s %-26s %s\n", "", "wall to first paint (ms)", "CPU at first paint (ms)",
                "peak RSS (KiB)");
    std::printf("%-24s %8s %8s %8s %8s %8s %8s %8s %8s %8s\n", "program", "min", "median", "max", "min",
                "median", "max", "min", "median", "max");
    for (const Program &p : programs) {
        const Spread w = spread(p.samples, &Sample::wallMs);
        const Spread c = spread(p.samples, &Sample::cpuMs);
        const Spread r = spread(p.samples, &Sample::peakRssKiB);
        std::printf("%-24s %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f %8.0f %8.0f %8.0f\n", p.name, w.min, w.median,
                    w.max, c.min, c.median, c.max, r.min, r.median, r.max);
    }
    std::printf("\nPendrix against each yardstick, ratio of medians (targets against bare + label + "
                "buttons: wall and CPU <= 1.10, peak RSS <= 1.05)\n");
    std::printf("%-24s %8s %8s %8s\n", "yardstick", "wall", "CPU", "RSS");
    const Program &game = programs[0];
    // Runs backwards so the yardstick that the targets refer to is printed first, and stops at 1
    // because entry 0 is the game itself.
    for (size_t i = programs.size() - 1; i >= 1; --i) {
        const Program &y = programs[i];
        // Above 1 means the game costs more: medians of 220 and 200 ms give 1.10.
        auto ratio = [&](double Sample::*field) {
            return spread(game.samples, field).median / spread(y.samples, field).median;
        };
        std::printf("%-24s %8.2f %8.2f %8.2f\n", y.name, ratio(&Sample::wallMs), ratio(&Sample::cpuMs),
                    ratio(&Sample::peakRssKiB));
    }
    std::printf("\nCPU over 10 s idle after start-up (ms):");
    for (const Program &p : programs)
        std::printf("  %s %.1f", p.name, p.idleCpuMs);
    std::printf("\n(peak RSS: VmHWM %d ms after the first paint; CPU: all threads, from schedstat)\n",
                SettleMs);
    return 0;
}
