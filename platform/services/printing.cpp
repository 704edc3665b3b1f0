/*
 * Chooses the process's print service: the one installed by set_print_service, or the CUPS service
 * when none is installed.
 */
#include "platform/services/printing.h"

namespace corvanta {
namespace {

PrintService* g_service = nullptr;

}  // namespace

PrintService& print_service() {
    return g_service ? *g_service : cups_print_service();
}

void set_print_service(PrintService* service) {
    g_service = service;
}

}  // namespace corvanta
