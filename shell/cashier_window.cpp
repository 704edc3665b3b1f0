#include "shell/cashier_window.h"

#include "forms/forms.h"
#include "platform/runtime.h"

namespace corvanta {

void open_cashier_window() {
    runtime().load_window(forms::cashier_window(), WindowLoad::Modeless, nullptr, attach_cashier_window);
}

void attach_cashier_window(Window& cashier) {
    (void)cashier;
}

}  // namespace corvanta
