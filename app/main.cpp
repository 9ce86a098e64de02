#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--publisher-cli") == 0) {
        std::fprintf(stderr, "The publisher mode is not available in this build yet.\n");
        return 2;
    }
    std::fprintf(stderr, "Quillory: only the publisher mode (--publisher-cli) is available in this build.\n");
    return 2;
}
