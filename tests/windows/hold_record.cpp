// SPDX-License-Identifier: MIT
// Holds a file open the way some editors and virus scanners do: readable by others, but neither
// writable nor deletable (and so not replaceable) while held. Says "held" once it has the file,
// then keeps it until its standard input closes. tst_wine runs it under Wine beside the game.
// Usage: hold_record <file>
#include "platform/windows/WindowsApi.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: hold_record <file>\n");
        return 2;
    }
    const HANDLE file = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "hold_record: %s cannot be opened (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    CloseHandle(file);
    return 0;
}
