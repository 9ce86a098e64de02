#pragma once

// The graphical mode: prepares Qt and the application's services, builds and
// shows the main window with the last opened projects and documents, and runs
// the event loop until the application quits.
int guiMain(int argc, char *argv[]);
