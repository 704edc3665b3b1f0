// Corvanta: the cashier's payment assistant.
#include "platform/services/http.h"
#include "platform/wx/wx_entry.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    // The login window opens for use only once the server's information has come.
    corvanta::open_http_library_early();
    return corvanta::run_with_real_windows(argc, argv, corvanta::start_corvanta);
}
