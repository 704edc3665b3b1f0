#pragma once
// The statistics grids of CashierWindow's WeChat and Alipay pages: each channel's figures from the
// local bill book, shown on its page, and the grids' refresh buttons.
#include "platform/ui/form.h"
#include "records/bill_stats.h"

namespace corvanta {

/// Rewrites the grid of the channel's page (WeChat `bill_bq1` to `bill_bq10`, Alipay `bill_bq11` to
/// `bill_bq20`) while `local_bill` is ticked.
void show_bill_statistics(BillChannel channel);

/// Binds the refresh buttons of the two grids, `btn_wx_flash` and `btn_zfb_flash`.
void attach_statistics_buttons(Window& cashier);

}  // namespace corvanta
