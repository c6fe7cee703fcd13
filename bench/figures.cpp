// SPDX-License-Identifier: MIT
// Figures of the game against a bare Qt 6 window, measured in the same run on the same
// X server: start-up to the first painted window, peak RSS, and CPU used while idle.
// Usage: pendrix_bench_figures <game> <bare window> [start-ups]
#include <QCoreApplication>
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
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t BoardPixel = 0x10E080; // red 16, green 224, blue 128, as the X server stores it

/** Looks at the X server directly, so polling costs a millisecond, not a process start. */
class XServer
{
public:
    XServer() : m_c(xcb_connect(nullptr, nullptr)), m_root(xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root)
    {
        const char name[] = "_NET_WM_PID";
        auto *reply = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, sizeof name - 1, name), nullptr);
        m_pidAtom = reply->atom;
        free(reply);
    }
    ~XServer() { xcb_disconnect(m_c); }

    /** The mapped window of this process whose top-left pixel shows the board colour. */
    bool painted(qint64 pid)
    {
        for (xcb_window_t w : windows(m_root, 2)) {
            if (windowPid(w) == pid && isViewable(w) && topLeftPixel(w) == BoardPixel)
                return true;
        }
        return false;
    }

private:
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
        free(tree);
        return all;
    }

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
        if (reply && xcb_get_image_data_length(reply) >= 4)
            pixel = *reinterpret_cast<uint32_t *>(xcb_get_image_data(reply)) & 0xFFFFFF;
        free(reply);
        return pixel;
    }

    xcb_connection_t *m_c;
    xcb_window_t m_root;
    xcb_atom_t m_pidAtom = 0;
};

struct Figures
{
    double startupMs = 0; // median
    double peakRssKiB = 0;
    double idleCpuMs = 0;
};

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

double cpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble(); // utime, stime
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

Figures measure(XServer &x, const QString &program, int startups)
{
    Figures f;
    std::vector<double> times;
    for (int run = 0; run < startups; ++run) {
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("program"));
        QFile::copy(program, copy);
        QProcess process;
        QElapsedTimer timer;
        timer.start();
        process.start(copy, {});
        process.waitForStarted();
        while (!x.painted(process.processId()) && timer.elapsed() < 20000)
            QThread::usleep(500);
        times.push_back(timer.nsecsElapsed() / 1e6);
        if (run == startups - 1) {
            QThread::sleep(2);
            const double before = cpuMs(process.processId());
            QThread::sleep(10);
            f.idleCpuMs = cpuMs(process.processId()) - before;
            f.peakRssKiB = double(statusKiB(process.processId(), "VmHWM:").value_or(0));
        }
        process.kill();
        process.waitForFinished();
    }
    std::sort(times.begin(), times.end());
    f.startupMs = times[times.size() / 2];
    return f;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fputs("usage: pendrix_bench_figures <game> <bare window> [start-ups]\n", stderr);
        return 2;
    }
    const int startups = argc > 3 ? std::max(1, atoi(argv[3])) : 7;
    XServer x;
    const Figures game = measure(x, QString::fromLocal8Bit(argv[1]), startups);
    const Figures bare = measure(x, QString::fromLocal8Bit(argv[2]), startups);
    std::printf("Pendrix against a bare Qt 6 window, same run, same X server\n");
    std::printf("%-36s %12s %12s %8s\n", "figure", "Pendrix", "bare Qt", "ratio");
    std::printf("%-36s %12.1f %12.1f %8.2f\n", "start-up to first paint, median (ms)", game.startupMs,
                bare.startupMs, game.startupMs / bare.startupMs);
    std::printf("%-36s %12.0f %12.0f %8.2f\n", "peak RSS (KiB)", game.peakRssKiB, bare.peakRssKiB,
                game.peakRssKiB / bare.peakRssKiB);
    std::printf("%-36s %12.0f %12.0f %8s\n", "CPU over 10 s idle, bet phase (ms)", game.idleCpuMs, bare.idleCpuMs,
                bare.idleCpuMs > 0 ? qPrintable(QString::number(game.idleCpuMs / bare.idleCpuMs, 'f', 2)) : "-");
    std::printf("(start-ups: %d each; peak RSS and CPU from the last one)\n", startups);
    return 0;
}
