#include "shared/permission.h"

#include "forms/forms.h"
#include "names/permission_window.h"
#include "platform/ui/runtime.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"

namespace corvanta {
namespace {

// A check shakes and waits; a second click or Enter meanwhile would stack a second refusal on it.
bool g_checking = false;

void check_permission(Window& w) {
    if (g_checking) return;
    g_checking = true;
    struct Done {
        ~Done() { g_checking = false; }
    } done;

    int& unlocked = shared_state().cashier.permission_unlocked;
    if (w[names::permission::kPassword].text() == permission_password()) {
        unlocked = 1;
        w.close();
        return;
    }
    unlocked = 0;
    shake_window(names::permission::kWindow);
    show_message("密码错误");
    // The window may have been closed during the shake or the message.
    if (Window* open = runtime().find_window(names::permission::kWindow))
        (*open)[names::permission::kPassword].set_text("");
}

}  // namespace

std::string permission_password() {
    const ShopContext& shop = shared_state().shop;
    return shop.login_password + shop.business_date;
}

bool ask_permission(Window* owner) {
    runtime().load_window(forms::permission_window(), WindowLoad::Modal, owner,
                          attach_permission_window);
    return shared_state().cashier.permission_unlocked != 0;
}

void attach_permission_window(Window& w) {
    // The close button carries its pictures in the form.
    w[names::permission::kConfirmButton].on_click = [&w] { check_permission(w); };
    w[names::permission::kPassword].on_key_down = [&w](const KeyEvent& e) {
        if (e.key_code == keys::kEnter) check_permission(w);
        return false;  // the box sees every key too
    };
    w[names::permission::kCloseButton].on_click = [&w] { w.close(); };
    w.on_created = [&w] { w.set_focus(&w[names::permission::kPassword]); };
}

}  // namespace corvanta
