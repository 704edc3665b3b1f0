// The install of an update package and the recovery that both programs run as they start, each in
// a process of its own, so that a test can have the development build's fault hook end it at a
// given step (CORVANTA_INSTALL_EXIT_AT_STEP) as a crash would.
//   install_package install ARCHIVE FOLDER   exit 0 when installed, 1 when refused or undone
//   install_package recover FOLDER           prints none, finished, rolled-back or failed; exit 0
//   install_package hold FOLDER              holds the install lock, prints "held", until stdin
//   ends
// A process the hook ended exits with kInstallCutShortExit.
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/services/install_journal.h"
#include "platform/services/zip_install.h"

int main(int argc, char** argv) {
    using namespace corvanta;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "install" && argc == 4)
        return install_zip({argv[2], argv[3], {"Corvanta", "Lundrel"}, {}}) ? 0 : 1;
    if (mode == "recover" && argc == 3) {
        static const char* const kFound[] = {"none", "finished", "rolled-back", "failed"};
        std::cout << kFound[static_cast<int>(finish_interrupted_install(argv[2]))] << std::endl;
        return 0;
    }
    if (mode == "hold" && argc == 3) {
        InstallLock lock(argv[2]);
        std::cout << (lock.held() ? "held" : "refused") << std::endl;
        std::string ignored;
        while (std::getline(std::cin, ignored)) {
        }
        return 0;
    }
    std::fprintf(stderr,
                 "usage: install_package install ARCHIVE FOLDER | recover FOLDER | hold FOLDER\n");
    return 2;
}
