#pragma once
// The receipt: its frame of the shop's header and footer texts, its printing in copies, the QR
// picture print and the reprint of the last receipt.
#include <string>
#include <vector>

namespace corvanta {

enum class ReceiptForm {
    Full,   // payments and refunds: ends with the program's slogan and hotline, no line end
    Short,  // card coupons and the preview: ends with the after-sales text and a line end
};

/// The receipt text of `body` framed by the shop's receipt texts print_1 .. print_5 (lines end in
/// CR LF).
std::string frame_receipt(const std::string& body, ReceiptForm form);

/// Prints `text` on the chosen printer in print_6 copies, one job each, with a 1000 ms pause
/// (events handled) after every copy; does nothing while print_ok is not ticked.
void print_receipt(const std::string& text);

/// Prints one picture (BMP or PNG bytes) at 1,1 in 470 x 470 device pixels, once, while
/// print_ok_sm is ticked.
void print_qr_picture(const std::string& picture);

/// The tray menu's reprint: the last receipt again, or a message when there is none yet.
void reprint_last_receipt();

/// The lines a printer starts for a text: CR LF, a lone CR and a lone LF each start a new one.
std::vector<std::string> receipt_lines(const std::string& text);

}  // namespace corvanta
