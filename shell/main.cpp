// Corvanta: the cashier's payment assistant.
#include "platform/services/http.h"
#include "platform/wx/wx_entry.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    return corvanta::run_with_real_windows(argc, argv, [] {
        // The login window opens for use only once the server's information has come: the HTTP
        // library loads while the window is built. Not before the toolkit has started: it sets
        // environment variables as it starts, which the library's start-up reads on its thread.
        corvanta::open_http_library_early();
        corvanta::start_corvanta();
    });
}
