/*
 * Frames a body in the shop's receipt texts and prints it. frame_receipt builds CR LF text, and
 * print_receipt splits it with receipt_lines and sends one job per copy. The QR print and the
 * reprint reuse the same job setup, and the reprint prints the text kept as the cashier's last
 * receipt.
 */
#include "records/receipts.h"

#include <cstdint>

#include "platform/services/printing.h"
#include "platform/services/settings.h"
#include "platform/ui/runtime.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"
#include "shared/shop_options.h"

namespace corvanta {
namespace {

constexpr const char* kLineEnd = "\r\n";
const std::string kRule(34, '=');
const std::string kDash(34, '-');
constexpr const char* kDocumentName = "互联网支付票据";
constexpr const char* kSlogan = "Kaf互联网收款利器（微信/支付宝等）";
constexpr const char* kHotlineLabel = "软件24小时商务热线：";
// Gives the printer time to take one copy before the next arrives.
constexpr double kPauseAfterCopyMs = 1000;

// The printer name is read at each call, so a choose_printer call applies from the next job on.
PrintJob job_on_chosen_printer() {
    PrintJob job;
    job.destination = shared_state().settings.chosen_printer_name;
    job.document_name = kDocumentName;
    return job;
}

}  // namespace

std::string frame_receipt(const std::string& body, ReceiptForm form) {
    const options::ReceiptTexts shop = options::receipt_texts();
    std::string text;
    // Each of these nine lines ends in CR LF; the Full form then adds the dash rule and slogan
    // lines and the hotline, which gets no line end.
    for (const std::string& line : {shop.header, kRule, shop.title, shop.slogan, kRule, body, kRule,
                                    shop.footer, shop.after_sales}) {
        text += line;
        text += kLineEnd;
    }
    if (form == ReceiptForm::Full) {
        text += kDash + kLineEnd;
        text += std::string(kSlogan) + kLineEnd;
        text += kHotlineLabel + setting("receipt_hotline");
    }
    return text;
}

std::vector<std::string> receipt_lines(const std::string& text) {
    // Because it starts with one empty line, empty text gives one empty line and a trailing line
    // end gives a trailing empty line; a CR LF b gives two lines because the LF after a CR is
    // skipped.
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

void print_receipt(const std::string& text) {
    if (!options::print_receipts()) return;
    const std::int64_t copies = options::receipt_copies();
    PrintJob job = job_on_chosen_printer();
    job.lines = receipt_lines(text);
    for (std::int64_t copy = 0; copy < copies; ++copy) {
        // A copy that cannot be printed is not reported; the shop sees the paper, or none.
        print_service().print(job);
        wait_processing_events(kPauseAfterCopyMs);
        runtime().do_events();
    }
}

void print_qr_picture(const std::string& picture) {
    if (!options::print_qr_pictures()) return;
    PrintJob job = job_on_chosen_printer();
    job.pictures.push_back({picture, 1, 1, 470, 470});
    print_service().print(job);
}

void reprint_last_receipt() {
    const std::string receipt = shared_state().cashier.last_receipt;
    if (receipt.empty()) {
        show_message("您没有上一单小票可以打印。", "");
        return;
    }
    print_receipt(receipt);
}

}  // namespace corvanta
