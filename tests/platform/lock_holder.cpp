// A second process for the platform service tests. Modes:
//   hold <name>                        take the lock, print "locked"/"refused", keep it until stdin
//   closes try <name>                         take the lock, print "locked"/"refused", end
//   hold-spawn <name> <program> <args> take the lock, start the program, print "locked"/"refused",
//   end hold-exec <name> <program> <args>  the same, the program started by a plain posix_spawn, as
//   any
//                                      library might, so only close-on-exec keeps the lock from it
//   sleep <pid-file> <seconds>         write the process id to the file, then sleep
//   report <out-file> <args...>        write the arguments and the open descriptors above 2 to the
//   file where                              after one line on stdin, print the program's path and
//   folder
#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "platform/services/files.h"
#include "platform/services/processes.h"

extern char** environ;

namespace {

bool plain_spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    return ::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0;
}

void print(const std::string& line) {
    std::cout << line << std::endl;
}

std::string open_descriptors() {
    std::string list;
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder) return "unreadable";
    int own = ::dirfd(folder);
    while (dirent* entry = ::readdir(folder)) {
        int fd = std::atoi(entry->d_name);
        if (entry->d_name[0] == '.' || fd <= 2 || fd == own) continue;
        list += (list.empty() ? "" : ",") + std::string(entry->d_name);
    }
    ::closedir(folder);
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return 2;
    const std::string& mode = args[0];
    if ((mode == "hold" || mode == "try") && args.size() == 2) {
        bool locked = corvanta::acquire_single_instance(args[1]);
        print(locked ? "locked" : "refused");
        if (mode == "hold" && locked) {
            std::string ignored;
            while (std::getline(std::cin, ignored)) {
            }
        }
        return 0;
    }
    if ((mode == "hold-spawn" || mode == "hold-exec") && args.size() >= 3) {
        bool locked = corvanta::acquire_single_instance(args[1]);
        if (locked) {
            std::vector<std::string> program_args(args.begin() + 3, args.end());
            bool started =
                mode == "hold-spawn"
                    ? corvanta::spawn_program(args[2], program_args)
                    : plain_spawn(std::vector<std::string>(args.begin() + 2, args.end()));
            if (!started) return 3;
        }
        print(locked ? "locked" : "refused");
        return 0;
    }
    if (mode == "sleep" && args.size() == 3) {
        corvanta::replace_file(args[1], std::to_string(::getpid()));
        ::sleep(static_cast<unsigned>(std::atoi(args[2].c_str())));
        return 0;
    }
    if (mode == "report" && args.size() >= 2) {
        std::string report = "fds=" + open_descriptors() + "\n";
        for (std::size_t i = 2; i < args.size(); ++i) report += "[" + args[i] + "]\n";
        return corvanta::replace_file(args[1], report) ? 0 : 1;
    }
    if (mode == "where") {
        std::string ignored;
        std::getline(std::cin, ignored);
        print(corvanta::executable_path());
        print(corvanta::executable_folder());
        return 0;
    }
    return 2;
}
