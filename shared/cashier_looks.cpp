/*
 * Maps each state a cashier control should show to its picture from the form's picture set. A
 * switch gets a whole new picture set, while indicators and frames go through show_at_rest, which
 * changes only the picture at rest.
 */
#include "shared/cashier_looks.h"

#include "forms/cashier_pictures.h"

namespace corvanta {
namespace {

namespace pictures = forms::pictures;

// Indicators and frames are labels: only the picture at rest is theirs to change.
void show_at_rest(Control& label, const char* picture) {
    // Read, change and write back, so every picture but the one at rest stays as it was.
    Pictures p = label.pictures();
    p.normal = picture;
    label.set_pictures(p);
}

}  // namespace

void show_switch(Control& toggle, bool on) {
    toggle.set_pictures(on ? pictures::kSwitchOn : pictures::kSwitchOff);
}

void show_mode_indicator(Control& indicator, bool chosen) {
    show_at_rest(indicator, chosen ? pictures::kRadioOn : pictures::kRadioOff);
}

void show_wechat_amount_frame(Control& frame, bool focused) {
    show_at_rest(frame, focused ? pictures::kAmountFrameWxFocus : pictures::kAmountFrameWx);
}

// The WeChat and Alipay scan frames both use kScanFrameIdle for their off state.
void show_wechat_scan_frame(Control& frame, bool waiting) {
    show_at_rest(frame, waiting ? pictures::kScanFrameWx : pictures::kScanFrameIdle);
}

void show_alipay_amount_frame(Control& frame, bool focused) {
    show_at_rest(frame, focused ? pictures::kAmountFrameZfbFocus : pictures::kAmountFrameZfb);
}

void show_alipay_scan_frame(Control& frame, bool focused) {
    show_at_rest(frame, focused ? pictures::kScanFrameZfb : pictures::kScanFrameIdle);
}

void show_baidu_amount_frame(Control& frame, bool focused) {
    show_at_rest(frame, focused ? pictures::kAmountFrameBdFocus : pictures::kAmountFrameBd);
}

}  // namespace corvanta
