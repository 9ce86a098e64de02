// The graphical mode's module entry (see app/startup/GuiModule.h).
#include "app/startup/GuiMain.h"
#include "app/startup/GuiModule.h"
#include "app/startup/Startup.h"

extern "C" __attribute__((visibility("default"))) int quillory_gui_main(int argc, char *argv[])
{
    configNetwork();
    logArguments(argc, argv);
    return guiMain(argc, argv);
}
