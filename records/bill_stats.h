#pragma once
// The statistics grids of CashierWindow's WeChat and Alipay pages, filled from the local bill book:
// orders, successful payments and refunds of the signed-in shop on that channel, in total and for
// the business day.
#include "platform/ui/form.h"

namespace corvanta {

/// Rewrites the WeChat grid (`bill_bq1` to `bill_bq10`) while `local_bill` is ticked.
void refresh_wechat_bill_stats();

/// Rewrites the Alipay grid (`bill_bq11` to `bill_bq20`) while `local_bill` is ticked.
void refresh_alipay_bill_stats();

/// Binds the refresh buttons of the two grids, `btn_wx_flash` and `btn_zfb_flash`.
void attach_bill_handlers(Window& cashier);

}  // namespace corvanta
