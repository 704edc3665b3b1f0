#include "shell/program.h"

#include <unistd.h>

#include "forms/forms.h"
#include "platform/services/files.h"
#include "platform/services/processes.h"
#include "platform/services/zip_install.h"
#include "platform/ui/runtime.h"
#include "records/bill_book.h"
#include "shared/program_files.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"
#include "shell/login_window.h"

namespace corvanta {

void start_corvanta() {
    Runtime& rt = runtime();
    // An update cut short (a crash, a lost power) is finished or undone before any file of the
    // folder is read: the program, its pictures and its options are then all of one version.
    finish_interrupted_install(rt.program_folder());
    if (chdir(rt.program_folder().c_str()) != 0) {
        // The paths below are absolute; the current directory only matters to nobody else.
    }
    create_shared_state();
    rt.set_exit_routine([] {
        // The real runtime ends the process without unwinding: the book is closed here, which
        // takes it off its write-ahead log back to its one file.
        close_local_bill();
        release_shared_state();
    });
    rt.load_window(forms::login_window(), WindowLoad::Modeless, nullptr, attach_login_window);
}

void launch_updater() {
    start_updater();
    wait_processing_events(1000);
    request_program_end();
}

void start_updater(const std::function<void(bool updater_found)>& announce) {
    Runtime& rt = runtime();
    std::string updater = program_path(kUpdaterFile);
    const bool found = file_exists(updater);
    if (announce) announce(found);
    if (found) {
        rt.start_program(updater, {});
    } else {
        const std::string& url = shared_state().server_info.download_url;
        if (is_web_address(url)) rt.open_web_address(url);
    }
}

}  // namespace corvanta
