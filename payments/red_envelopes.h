#pragma once
// WeChat red envelopes: RedEnvelopeWindow, opened from the WeChat page, lists the followers of the
// shop's official account with a check box a row, looks one follower up by openid, and holds the
// choices of a sending; its send button sends one envelope to each ticked follower through the
// maker's red-envelope proxy, behind the permission password (asked once per opening), showing
// the progress in ExportProgressWindow, keeping a result log under "redpacklogs" and reporting the
// counts.
//
// The follower load, the look-up and a batch are exchanges: one at a time. Closing the window ends
// a follower load after its current follower, and waits for a batch to end (a batch has no
// cancel: envelopes the provider took stay sent).
#include "platform/ui/form.h"

namespace corvanta {

/// Click of the WeChat page's 图形按钮1: RedEnvelopeWindow, modal, no owner. Ignored while an
/// exchange is under way.
void open_red_envelope_window();

/// Binds every handler of RedEnvelopeWindow.
void attach_red_envelope_window(Window& window);

/// The window created: the permission lapses, so that each opening asks the password once.
void red_envelope_window_created();

/// 刷新: the first page of the follower list, each follower's nickname looked up in turn.
void load_follower_list();

/// 查询: the information of the openid in bjk_openid.
void show_follower_info();

/// 全选 and 不选: every row ticked or unticked.
void tick_all_followers();
void untick_all_followers();

/// The radios 现金红包 and 裂变红包 show or hide the number of a fission group.
void choose_cash_envelope();
void choose_fission_envelope();

/// The help sign: what an openid is and the limits of the amounts.
void show_openid_help();

/// 退出红包: the permission lapses and the window closes (after a follower load's current
/// follower, or once a batch has ended).
void close_red_envelope_window();

/// 发送红包: checks the amount and the wishing, asks the permission password when this opening has
/// not had it, then collects the receivers.
void start_red_envelope_sending();

/// The ticked followers become the receivers of a cash or a fission batch.
void collect_red_envelope_receivers();

/// One envelope to each receiver, cash or fission, the amount, number and wishing read once at the
/// batch's start; the log written when there were several receivers; the counts shown.
void send_cash_envelopes();
void send_fission_envelopes();

}  // namespace corvanta
