#pragma once

// Serving a site ("run") and uploading it ("publish") are done by a second
// program beside the executable, built from the same sources with the server
// and upload code, so that the executable, which mostly exports, does not
// load the network libraries at every start.
#define QUILLORY_NETWORK_PROGRAM_FILE "quillory-net"

namespace NetworkProgram {
// Replaces this process by the network program with the same publisher
// arguments (`argv` without the "--publisher-cli" switch, as cliMain gets
// them). Returns only when that fails: the exit status then.
int handOver(int argc, char *argv[]);
} // namespace NetworkProgram
