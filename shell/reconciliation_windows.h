#pragma once
// The reconciliation and the end-of-day report as the cashier meets them: the 对账 and 日结
// buttons of the WeChat and Alipay pages (each for its date box's day), the tray menu's report of
// the business day, the reconciliation of the day before at the first sign-in of each day while
// 自动对账 is on, the window that lists what a reconciliation found, and the report shown before it
// prints.
#include <string>

#include "platform/ui/form.h"

namespace corvanta {

/// Binds the four buttons of the payment pages.
void attach_reconciliation_buttons(Window& cashier);

/// Reconciles the day of the page's date box on the page's channel and lists what it found.
void reconcile_wechat_page_day();
void reconcile_alipay_page_day();

/// Once the cashier window is up: while 自动对账 is on and the book in use, the day before the
/// business date is reconciled on each channel not reconciled for it yet (the book remembers the
/// days done, so it runs once), and what it found is listed. Holds the exchange; when another one
/// is under way, runs once it has ended.
void reconcile_day_before_if_due();

/// Shows the end-of-day report of `day` (YYYYMMDD) in its window, from which it prints.
void show_day_report(const std::string& day);

}  // namespace corvanta
