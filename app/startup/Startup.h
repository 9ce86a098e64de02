#pragma once

// What both start-ups share: network set-up, argument logging, crash-report
// set-up, the system-information block and the INI flags.
void configNetwork();
void logArguments(int argc, char *argv[]);
void initCrashpad();
void logSysInfo();
bool isDebugEnabled();
bool isUpdateDisabled();
// Value types that travel through queued signals between threads, under the
// names the signals use.
void registerMetaTypes();
// The same for the graphical mode's own value types (page layouts, writing
// systems, outlines, string maps), which the publisher never sends.
void registerDesktopMetaTypes();
