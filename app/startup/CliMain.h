#pragma once

// The publisher mode: parses the arguments and runs the publisher tasks.
int cliMain(int argc, char *argv[]);
