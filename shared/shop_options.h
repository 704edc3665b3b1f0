#pragma once
// The shop's options as every subsystem reads them. Each read gives what the option holds at that
// moment: from the opening of CashierWindow to the end of the run the settings page's controls
// hold the options (the shell loads them from "config_p.ini" into those controls and saves them
// back), and a change on the page counts from the next read. Call these only while CashierWindow
// is open.
#include <cstdint>
#include <string>

namespace corvanta::options {

/// The receipt's frame, print_1 .. print_5, in the order a receipt prints them.
struct ReceiptTexts {
    std::string header;       // above the first rule
    std::string title;        // between the first rule and the slogan
    std::string slogan;       // above the body's rule
    std::string footer;       // below the body's rule
    std::string after_sales;  // the last line of the frame
};
ReceiptTexts receipt_texts();

/// How many copies of a receipt print (print_6 as a number; empty or not a number: 0).
std::int64_t receipt_copies();

/// Receipts are printed (print_ok).
bool print_receipts();

/// QR pictures are printed (print_ok_sm).
bool print_qr_pictures();

/// QR codes are also shown on the customer window (print_ok_sp).
bool show_customer_window();

/// Payment codes may be typed by hand (text_in); otherwise only a scanner's burst gets through.
bool hand_typing_allowed();

/// Amounts and outcomes are announced (sys_sound).
bool announce_amounts();

/// Payments and refunds are booked in the local bill book, and its statistics shown (local_bill).
bool use_local_bill();

/// The day before is reconciled at the first sign-in of each day (auto_recon).
bool auto_reconcile();

/// The printer choice as last saved in "config_p.ini", read from the file at each call: the printer
/// list shows what the cashier has picked since. Empty or not a number: 0.
std::int64_t saved_printer_choice();

}  // namespace corvanta::options
