// The graphical mode's module entry (see app/startup/GuiModule.h).
#include "app/startup/GuiMain.h"
#include "app/startup/GuiModule.h"
#include "app/startup/Startup.h"
#include "app/worker/BackgroundTask.h"

#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int quillory_gui_main(int argc, char *argv[])
{
    configNetwork();
    logArguments(argc, argv);
    const int result = guiMain(argc, argv);
    // Every closing write is made and the window is gone. A preview render
    // left to end in the background still uses the program's static objects:
    // the process ends here, before they would be destroyed under it.
    if (BackgroundTask::previewRenderLeftRunning()) {
        std::fflush(nullptr);
        std::_Exit(result);
    }
    return result;
}
