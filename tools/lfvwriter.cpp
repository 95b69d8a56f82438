// lfvwriter <file> <version>: writes the version file the client reads
// (Game.GetClientVersion), with the key-0 line and this platform's line.
#include <cstdio>
#include <cstring>
#include <string>

#include "quorvath3/clientversion.h"

int main(int argc, char** argv)
{
    if (argc != 3 || !argv[2][0] || strlen(argv[2]) > kMaxWrittenVersion || strpbrk(argv[2], " \t\r\n")) {
        fprintf(stderr, "usage: lfvwriter <file> <version> (1 to 118 characters, no blanks)\n");
        return 2;
    }
    std::string text = MakeVersionFileText(argv[2]);
    FILE* file = fopen(argv[1], "wb");
    if (!file || fwrite(text.data(), 1, text.size(), file) != text.size() || fclose(file) != 0) {
        fprintf(stderr, "lfvwriter: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
