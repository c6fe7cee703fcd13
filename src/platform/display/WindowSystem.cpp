// SPDX-License-Identifier: MIT
#include "platform/display/WindowSystem.h"

#include "platform/display/Displays.h"
#include "platform/display/Scale.h"

#include <QApplication>

#include <cstdio>

namespace {

// Settings Qt reads once, when the QApplication is built.
void prepareWindowSystem()
{
#if !defined(Q_OS_WIN) && !defined(Q_OS_WASM)
    // Every animation frame paints over what the last one just flushed; with shared-memory
    // images Qt then waits a round trip to the X server first, which costs more than the frame.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
#endif
    keepScaleFactorsWhole();
}

} // namespace

WindowSystem::WindowSystem(int &argc, char **argv, const char *programName)
{
    prepareWindowSystem();
    const WindowSystemArguments asked = readWindowSystemArguments(argc, argv);
    const WindowSystemChoice choice = chooseWindowSystem(asked);
    if (!choice.problem.isEmpty()) {
        std::fprintf(stderr, "%s: no display found (%s).\n", programName, choice.problem.toLocal8Bit().constData());
        return;
    }
    // Only what answered is left for Qt to try, which would otherwise print what failed, or wait
    // for ever on a display that does not answer. Its -platform argument comes before the variable.
    m_platforms = choice.platforms;
    if (!m_platforms.isEmpty())
        qputenv("QT_QPA_PLATFORM", m_platforms);
    if (asked.platformsAt > 0)
        argv[asked.platformsAt] = m_platforms.data();
    m_app = std::make_unique<QApplication>(argc, argv);
}

WindowSystem::~WindowSystem() = default;

