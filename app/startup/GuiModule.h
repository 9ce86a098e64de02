#pragma once

// The graphical mode is a module the executable loads when it is started
// without "--publisher-cli" (see utils/platform/ProgramModule.h), so that the
// headless publisher never loads the widget, multimedia and desktop
// libraries. It exports one C function.
#define QUILLORY_GUI_MODULE_FILE "libquillory-gui.so"
#define QUILLORY_GUI_MODULE_ENTRY "quillory_gui_main"

// The entry's signature: the program's arguments, unchanged; returns the
// process exit status.
extern "C" {
typedef int (*QuilloryGuiMainFunction)(int argc, char *argv[]);
}
