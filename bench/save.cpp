// SPDX-License-Identifier: MIT
// Save benchmark: what one close's write of the record costs, lock included, on the disk of a
// given folder (the current one by default, since the record lives beside the game).
// Usage: pendrix_bench_save [saves] [folder]
#include "Unit_File.h"
#include "Unit_Variable.h"
#include "platform/profile/IniFile.h"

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

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int saves = argc > 1 ? std::max(1, std::atoi(argv[1])) : DefaultSaves;
    const QString parent = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::currentPath();
    QTemporaryDir dir(parent + QStringLiteral("/pendrix-bench-save-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "pendrix_bench_save: cannot make a folder in %s\n", qPrintable(parent));
        return EXIT_FAILURE;
    }
    AppPath = dir.path() + QLatin1Char('/');
    const QString record = AppPath + QStringLiteral("Pendrix.ini");
    BestCount = 12;
    SaveIniFile();

    std::printf("Record save, %d saves each, in %s\n", saves, qPrintable(dir.path()));
    std::printf("%-44s %9s %9s %9s\n", "figure (ms)", "median", "min", "max");
    print("save: lock, read, 3 writes by rename", measure(saves, SaveIniFile));
    // A second name makes every write go through the record's own inode.
    const QString link = AppPath + QStringLiteral("link.ini");
    if (::link(QFile::encodeName(record).constData(), QFile::encodeName(link).constData()) == 0) {
        print("save: lock, read, 3 writes in place", measure(saves, SaveIniFile));
        QFile::remove(link);
    }
    print("lock taken and released alone", measure(saves, [&] { const ProfileLock lock(record); }));
    // What a save cost before it read the stored record under the lock.
    print("3 writes by rename, no lock, no read", measure(saves, [&] {
              TIniFile ini(record);
              ini.WriteString(QStringLiteral("Head"), QStringLiteral("Name"), QStringLiteral("Pendrix Ini File"));
              ini.WriteString(QStringLiteral("Head"), QStringLiteral("Version"), QStringLiteral("1.01"));
              ini.WriteInteger(QStringLiteral("Best"), QStringLiteral("Times"), BestCount);
          }));
    std::printf("(a frame at 60 Hz is %.1f ms)\n", FrameMs);
    return EXIT_SUCCESS;
}
