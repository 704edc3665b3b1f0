// patch_file_version PROGRAM OUT VERSION: writes to OUT (mode 0755) a copy of PROGRAM whose
// FileVersion marker says VERSION, for the real-window update road. Fails unless the reader reads
// VERSION back from OUT.
#include <cstdio>

#include "support/file_version_patch.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: patch_file_version PROGRAM OUT VERSION\n");
        return 2;
    }
    if (!corvanta::testing::with_file_version(argv[1], argv[3], argv[2])) {
        std::fprintf(stderr, "patch_file_version: no marker of a version as long as %s in %s\n",
                     argv[3], argv[1]);
        return 1;
    }
    return 0;
}
