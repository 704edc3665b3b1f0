#pragma once
// The looks that handlers switch CashierWindow's controls between, named for what they show. The
// pictures themselves belong to the form; the pages above shared/ reach them only through here.
#include "platform/ui/form.h"

namespace corvanta {

/// An option toggle shows on or off (the pictures of the whole skin: pressing shows the state the
/// click will give, a disabled toggle is grey).
void show_switch(Control& toggle, bool on);

/// A mode indicator beside a mode radio shows filled while its mode is chosen, empty otherwise.
void show_mode_indicator(Control& indicator, bool chosen);

/// The frame behind the WeChat page's amount box shows lit while the box has the focus.
void show_wechat_amount_frame(Control& frame, bool focused);

/// The frame behind the WeChat page's scan box shows the page's colour while a code is awaited,
/// grey when idle.
void show_wechat_scan_frame(Control& frame, bool waiting);

/// The same two frames of the Alipay page.
void show_alipay_amount_frame(Control& frame, bool focused);
void show_alipay_scan_frame(Control& frame, bool focused);

/// The frame behind the Baidu page's amount box, lit while the box has the focus.
void show_baidu_amount_frame(Control& frame, bool focused);

}  // namespace corvanta
