#pragma once

// The graphical mode is a module the executable loads when it is started
// without "--publisher-cli", so that the headless publisher never loads the
// widget, multimedia and desktop libraries. The module lies beside the
// executable (the build tree) or in "../lib/quillory/" from it (an installed
// tree), and exports one C function.
#define QUILLORY_GUI_MODULE_FILE "libquillory-gui.so"
#define QUILLORY_GUI_MODULE_INSTALL_DIR "../lib/quillory"
#define QUILLORY_GUI_MODULE_ENTRY "quillory_gui_main"

// The entry's signature: the program's arguments, unchanged; returns the
// process exit status.
extern "C" {
typedef int (*QuilloryGuiMainFunction)(int argc, char *argv[]);
}
