#pragma once
// The customer window: a second screen's view of the QR code a payment shows (when print_ok_sp is
// ticked), opened by the payment and closed by its closing steps.
#include <string>

#include "platform/ui/form.h"

namespace corvanta {

/// Binds CustomerQrWindow's created event: its picture box shows the program folder's
/// "qr_code.bmp" (nothing when the file is missing) until the payment sets its own code.
void attach_customer_qr_window(Window& w);

/// Loads CustomerQrWindow modeless, owned by CashierWindow, at the right edge of the primary
/// screen (800 x 600, top as designed) and shows `picture` (a file's full path; empty: nothing)
/// in it.
void open_customer_qr_window(const std::string& picture);

/// Closes CustomerQrWindow when it is open.
void close_customer_qr_window();

}  // namespace corvanta
