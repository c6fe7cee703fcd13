// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

#include <memory>

class QApplication;

/**
 * Qt's side of start-up, which main() holds for the whole run, around the TApplication: chooses
 * the window system (X11 first when none is asked for: there a repaint made while the loop is
 * blocked shows at once), then builds the QApplication. When no display is there to open a window
 * on, it says so in one line on stderr, under the given program name, and builds nothing.
 */
class WindowSystem
{
public:
    WindowSystem(int &argc, char **argv, const char *programName);
    ~WindowSystem();
    WindowSystem(const WindowSystem &) = delete;
    WindowSystem &operator=(const WindowSystem &) = delete;

    /** False when there was no display: the program can only end. */
    bool ready() const { return m_app != nullptr; }

private:
    QByteArray m_platforms; // Qt may keep pointing at it through argv
    std::unique_ptr<QApplication> m_app;
};

