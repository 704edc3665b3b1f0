/*
 * Shows a payment's QR picture in a modeless second window. open_customer_qr_window uses the
 * window it finds or else loads one, then moves it and sets the picture. close_customer_qr_window
 * closes it.
 */
#include "payments/customer_qr_window.h"

#include "forms/forms.h"
#include "names/customer_qr_window.h"
#include "platform/services/files.h"
#include "platform/ui/runtime.h"
#include "shared/program_files.h"
#include "shared/shared_routines.h"

namespace corvanta {
namespace {

constexpr const char* kWaitingPicture = "qr_code.bmp";
constexpr int kWidth = 800, kHeight = 600;

void show_picture(Window& w, const std::string& path) {
    // A path whose file is missing becomes an empty picture; only the first of the four picture
    // slots is set.
    w[names::customer_qr::kPicture].set_pictures(
        {file_exists(path) ? path : std::string(), "", "", ""});
}

}  // namespace

void attach_customer_qr_window(Window& w) {
    w.on_created = [&w] { show_picture(w, program_path(kWaitingPicture)); };
}

void open_customer_qr_window(const std::string& picture) {
    Runtime& rt = runtime();
    Window* w = rt.find_window(names::customer_qr::kWindow);
    // A window that is already open is used as found, and is still moved and given the new picture
    // below.
    if (!w) {
        w = &rt.load_window(forms::customer_qr_window(), WindowLoad::Modeless, &cashier_window(),
                            attach_customer_qr_window);
    }
    // Left at the primary screen's width: on a second monitor that extends the desktop to the
    // right, where the customer looks.
    w->move(rt.screen_width(), w->top(), kWidth, kHeight);
    show_picture(*w, picture);
}

void close_customer_qr_window() {
    if (Window* w = runtime().find_window(names::customer_qr::kWindow)) w->close();
}

}  // namespace corvanta
