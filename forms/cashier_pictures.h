#pragma once
// The looks of the cashier window that its handlers switch between. The form starts every control
// in one of these; a handler that changes a look takes the names from here, so the form and the
// handlers cannot drift apart.
#include "platform/ui/form.h"

namespace corvanta::forms::pictures {

/// Option toggles: on and off. Pressing shows the state the click will give; a disabled toggle is
/// grey.
inline const Pictures kSwitchOn{"switch_on.png", "switch_on_hover.png", "switch_off.png",
                                "switch_grey.png"};
inline const Pictures kSwitchOff{"switch_off.png", "switch_off_hover.png", "switch_on.png",
                                 "switch_grey.png"};

/// The five tab buttons over the cashier's pages: the current page's button shows the selected
/// picture whether or not the mouse is over it.
inline const Pictures kCashierTab{"cashier_tab_normal.png", "cashier_tab_hover.png",
                                  "cashier_tab_selected.png", ""};
inline const Pictures kCashierTabSelected{"cashier_tab_selected.png", "cashier_tab_selected.png",
                                          "cashier_tab_selected.png", ""};

/// Mode indicators beside the mode radios.
inline constexpr const char* kRadioOn = "radio_on.png";
inline constexpr const char* kRadioOff = "radio_off.png";

/// Frames behind the amount boxes, one pair per channel page: at rest, and while the box has the
/// focus.
inline constexpr const char* kAmountFrameWx = "amount_frame_wx.png";
inline constexpr const char* kAmountFrameWxFocus = "amount_frame_wx_focus.png";
inline constexpr const char* kAmountFrameZfb = "amount_frame_zfb.png";
inline constexpr const char* kAmountFrameZfbFocus = "amount_frame_zfb_focus.png";
inline constexpr const char* kAmountFrameBd = "amount_frame_bd.png";
inline constexpr const char* kAmountFrameBdFocus = "amount_frame_bd_focus.png";

/// Frames behind the scan boxes: idle (grey corners), and waiting for a code on each page.
inline constexpr const char* kScanFrameIdle = "scan_frame_idle.png";
inline constexpr const char* kScanFrameWx = "scan_frame_wx.png";
inline constexpr const char* kScanFrameZfb = "scan_frame_zfb.png";

}  // namespace corvanta::forms::pictures
