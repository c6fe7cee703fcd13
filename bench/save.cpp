// SPDX-License-Identifier: MIT
// Save benchmark: what one close's write of the record costs, lock included, on the disk of a
// given folder (the current one by default, since the record lives beside the game); then what
// reading and saving a record grown large with short lines costs, in time and in peak memory, at
// two sizes, so that a cost growing faster than the file shows.
// Usage: pendrix_bench_save [saves] [folder] [large record MiB]
#include "Unit_File.h"
#include "Unit_Variable.h"
#include "platform/record/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

constexpr int DefaultSaves = 500;
constexpr double FrameMs = 1000.0 / 60.0;
constexpr int DefaultLargeMiB = 100;
// Each measured save sets a better record than the last, so that it has something to write.
constexpr int32_t FirstRecord = 1000000;
constexpr int LargeRuns = 3;
// A line of the large record: a key, its value and its line end, as short as a line with a value gets.
constexpr char ShortLine[] = "k=1\r\n";
// The same with the line end of old Macs, which a search for LF alone would cross at every line.
constexpr char ShortCrLine[] = "k=1\r";

struct Figures
{
    double medianMs = 0;
    double minMs = 0;
    double maxMs = 0;
};

Figures measure(int runs, const std::function<void()> &work)
{
    std::vector<double> ms;
    ms.reserve(size_t(runs));
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        timer.start();
        work();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front(), ms.back()};
}

void print(const char *figure, const Figures &f)
{
    std::printf("%-44s %9.3f %9.3f %9.3f\n", figure, f.medianMs, f.minMs, f.maxMs);
}

// Linux keeps the process's peak resident memory; writing 5 to clear_refs starts it again.
void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double peakMemoryMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

/**
 * The game's record with megabytes of short lines in its [Best] section before Times, where every
 * read and every write of Times looks at each line.
 */
qsizetype writeLargeRecord(const QString &path, int megabytes, const QByteArray &line)
{
    constexpr qsizetype LinesPerBlock = 1024;
    const QByteArray block = line.repeated(LinesPerBlock);
    const qsizetype blocks = qsizetype(megabytes) * 1024 * 1024 / block.size();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write("[Head]\r\nName=Pendrix Ini File\r\nVersion=1.01\r\n[Best]\r\n");
    for (qsizetype i = 0; i < blocks; ++i)
        file.write(block);
    file.write("Times=37\r\n");
    return blocks * LinesPerBlock;
}

void saveANewRecord()
{
    --BestCount;
    SaveIniFile();
}

void printLarge(const char *figure, int megabytes, const Figures &f, double peakMiB)
{
    std::printf("%-24s %5d MiB %9.0f %9.0f %9.0f %9.1f %9.2f\n", figure, megabytes, f.medianMs, f.minMs, f.maxMs,
                peakMiB, f.medianMs / megabytes);
}

void measureLargeRecord(const QString &record, int megabytes, const QByteArray &line = ShortLine)
{
    const qsizetype lines = writeLargeRecord(record, megabytes, line);
    std::printf("\n%d MiB record: %lld lines of %d bytes ending in %s, before Times in [Best]\n", megabytes,
                static_cast<long long>(lines), int(line.size()), line.endsWith("\r\n") ? "CR LF" : "CR");
    resetPeakMemory();
    const Figures load = measure(LargeRuns, LoadIniFile);
    const double loadPeak = peakMemoryMiB();
    resetPeakMemory();
    const Figures save = measure(LargeRuns, SaveIniFile);
    const double savePeak = peakMemoryMiB();
    const int32_t read = BestCount;
    resetPeakMemory();
    const Figures newRecord = measure(LargeRuns, saveANewRecord);
    const double newRecordPeak = peakMemoryMiB();
    std::printf("%-24s %9s %9s %9s %9s %9s %9s\n", "figure", "size", "median", "min", "max", "peak MiB",
                "ms/MiB");
    printLarge("load (start-up)", megabytes, load, loadPeak);
    printLarge("save, record unchanged", megabytes, save, savePeak);
    printLarge("save, a new record", megabytes, newRecord, newRecordPeak);
    if (read != 37)
        std::printf("(the record read back as %d, not 37)\n", int(read));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int saves = argc > 1 ? std::max(1, std::atoi(argv[1])) : DefaultSaves;
    const QString parent = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::currentPath();
    const int largeMiB = argc > 3 ? std::max(4, std::atoi(argv[3])) : DefaultLargeMiB;
    QTemporaryDir dir(parent + QStringLiteral("/pendrix-bench-save-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "pendrix_bench_save: cannot make a folder in %s\n", qPrintable(parent));
        return EXIT_FAILURE;
    }
    AppPath = dir.path() + QLatin1Char('/');
    const QString record = AppPath + QStringLiteral("Pendrix.ini");
    BestCount = FirstRecord;
    SaveIniFile();

    std::printf("Record save, %d saves each, in %s\n", saves, qPrintable(dir.path()));
    std::printf("%-44s %9s %9s %9s\n", "figure (ms)", "median", "min", "max");
    // A close that sets a new record rewrites the file once; the keys already there change nothing.
    print("save, a new record: lock, read, rewrite", measure(saves, saveANewRecord));
    // A second name makes every write go through the record's own inode.
    const QString link = AppPath + QStringLiteral("link.ini");
    if (::link(QFile::encodeName(record).constData(), QFile::encodeName(link).constData()) == 0) {
        print("save, a new record, written in place", measure(saves, saveANewRecord));
        QFile::remove(link);
    }
    print("save, the record unchanged: lock and reads", measure(saves, SaveIniFile));
    print("lock taken and released alone", measure(saves, [&] { const ProfileLock lock(record); }));
    // What a save cost before it read the stored record under the lock.
    print("3 writes, a new record, no lock, no read", measure(saves, [&] {
              TIniFile ini(record);
              ini.WriteString(QStringLiteral("Head"), QStringLiteral("Name"), QStringLiteral("Pendrix Ini File"));
              ini.WriteString(QStringLiteral("Head"), QStringLiteral("Version"), QStringLiteral("1.01"));
              ini.WriteInteger(QStringLiteral("Best"), QStringLiteral("Times"), --BestCount);
          }));
    std::printf("(a frame at 60 Hz is %.1f ms)\n", FrameMs);

    // A quarter of the size and the full size: the time per MiB stays alike where the cost is linear.
    measureLargeRecord(record, largeMiB / 4);
    measureLargeRecord(record, largeMiB);
    measureLargeRecord(record, largeMiB, ShortCrLine);
    std::printf("(peak: the resident memory's high-water mark over the runs, Qt's own included)\n");
    return EXIT_SUCCESS;
}
