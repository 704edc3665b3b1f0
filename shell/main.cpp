// Corvanta: the cashier's payment assistant.
#include "platform/wx/wx_entry.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    return corvanta::run_with_real_windows(argc, argv, corvanta::start_corvanta);
}
