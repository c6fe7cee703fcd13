// SPDX-License-Identifier: MIT
#include "Fom_Main.h"
#include "Fom_Sub.h"
#include "platform/app/Application.h"
#include "platform/display/WindowSystem.h"

#include <cstdlib>

// Creates the main form first, since the status form docks into it on creation, then runs the
// application; without a ready window system it exits with failure.
int main(int argc, char *argv[])
{
    const WindowSystem windowSystem(argc, argv, "Pendrix");
    if (!windowSystem.ready())
        return EXIT_FAILURE;
    TApplication app;
    app.setTitle(QStringLiteral("Pendrix"));
    app.CreateForm(Form_Main);
    app.CreateForm(Form_Sub);
    return app.Run();
}
