// SPDX-License-Identifier: MIT
// Save benchmark: what one close's write of the record costs, lock included, on the disk of a
// given folder (the current one by default, since the record lives beside the game); then what
// reading and saving the largest record the game rewrites costs, in time and in peak memory, and
// what a file too large to be a record costs (a record followed by gigabytes of nothing, sparse).
// Usage: pendrix_bench_save [saves] [folder] [too large a file, MiB]
#include "Unit_File.h"
#include "Unit_Variable.h"
#include "platform/base/Errors.h"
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
constexpr int DefaultTooLargeMiB = 2048;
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
 * The game's record filled to the largest the game rewrites with short lines in its [Best] section
 * before Times, where every read and every write of Times looks at each line.
 */
qsizetype writeLargeRecord(const QString &path, const QByteArray &line)
{
    const QByteArray head = "[Head]\r\nName=Pendrix Ini File\r\nVersion=1.01\r\n[Best]\r\n";
    const QByteArray times = "Times=37\r\n";
    const qsizetype lines = (TIniFile::MaxRecordSize - head.size() - times.size()) / line.size();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write(head + line.repeated(lines) + times);
    return lines;
}

void saveANewRecord()
{
    --BestCount;
    SaveIniFile();
}

/** What the game does at a new record in a file too large to be a record: refuses it. */
int refusedSaves = 0;
void refuseANewRecord()
{
    try {
        saveANewRecord();
    } catch (const Exception &) {
        ++refusedSaves;
    }
}

void printLarge(const char *figure, const Figures &f, double peakMiB)
{
    std::printf("%-24s %9.1f %9.1f %9.1f %9.1f\n", figure, f.medianMs, f.minMs, f.maxMs, peakMiB);
}

/** Start-up's read and a close's save of the record file as it is, 3 runs each. */
void measureLargeRecord(const std::function<void()> &newRecord)
{
    resetPeakMemory();
    const Figures load = measure(LargeRuns, LoadIniFile);
    const double loadPeak = peakMemoryMiB();
    resetPeakMemory();
    const Figures save = measure(LargeRuns, SaveIniFile);
    const double savePeak = peakMemoryMiB();
    const int32_t read = BestCount;
    resetPeakMemory();
    const Figures newSave = measure(LargeRuns, newRecord);
    const double newRecordPeak = peakMemoryMiB();
    std::printf("%-24s %9s %9s %9s %9s\n", "figure (ms)", "median", "min", "max", "peak MiB");
    printLarge("load (start-up)", load, loadPeak);
    printLarge("save, record unchanged", save, savePeak);
    printLarge("save, a new record", newSave, newRecordPeak);
    if (read != 37)
        std::printf("(the record read back as %d, not 37)\n", int(read));
}

void measureLargestRecord(const QString &record, const QByteArray &line)
{
    const qsizetype lines = writeLargeRecord(record, line);
    std::printf("\nThe largest record, %lld KiB: %lld lines of %d bytes ending in %s, before Times in [Best]\n",
                static_cast<long long>(TIniFile::MaxRecordSize / 1024), static_cast<long long>(lines),
                int(line.size()), line.endsWith("\r\n") ? "CR LF" : "CR");
    measureLargeRecord(saveANewRecord);
}

void measureTooLargeFile(const QString &record, int megabytes)
{
    QFile::remove(record);
    BestCount = 37;
    SaveIniFile();
    QFile::resize(record, qint64(megabytes) * 1024 * 1024);
    std::printf("\nA record followed by nothing to %d MiB (sparse), too large to be a record\n", megabytes);
    refusedSaves = 0;
    measureLargeRecord(refuseANewRecord);
    std::printf("(a new record refused %d of %d times, as the game refuses it with its error box)\n", refusedSaves,
                LargeRuns);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int saves = argc > 1 ? std::max(1, std::atoi(argv[1])) : DefaultSaves;
    const QString parent = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::currentPath();
    const int tooLargeMiB = argc > 3 ? std::max(2, std::atoi(argv[3])) : DefaultTooLargeMiB;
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

    measureLargestRecord(record, ShortLine);
    measureLargestRecord(record, ShortCrLine);
    measureTooLargeFile(record, tooLargeMiB);
    std::printf("(peak: the resident memory's high-water mark over the runs, Qt's own included)\n");
    return EXIT_SUCCESS;
}
