// SPDX-License-Identifier: MIT
#include "Fom_Main.h"
#include "Fom_Sub.h"
#include "platform/Application.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

bool needsDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    return platform.startsWith("xcb") || platform.startsWith("wayland");
}

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char *argv[])
{
    prepareWindowSystem();
    if (needsDisplay() && !hasDisplay()) {
        std::fputs("Pendrix: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n", stderr);
        return EXIT_FAILURE;
    }
    QApplication qtApp(argc, argv);
    TApplication app;
    app.setTitle(QStringLiteral("Pendrix"));
    app.CreateForm(Form_Main);
    app.CreateForm(Form_Sub);
    return app.Run();
}
