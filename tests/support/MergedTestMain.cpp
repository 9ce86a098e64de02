#include "TestEnvironment.h"

// The program of a folder's tests: `<folder>_tests NAME [options]` runs the
// test of tst_NAME.cpp with the options Qt Test knows.
int main(int argc, char *argv[])
{
    return TestEnvironment::runRegisteredEntry(argc, argv);
}
