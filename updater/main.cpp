// Lundrel: the updater of Corvanta.
#include "platform/wx/wx_entry.h"
#include "updater/lundrel.h"

int main(int argc, char** argv) {
    return corvanta::run_with_real_windows(argc, argv, corvanta::start_lundrel);
}
