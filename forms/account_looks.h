#pragma once
// The look the three account windows share (the account, permission and parameter windows): the
// message box's frame, title row and close button, and one button size.
#include <string>

#include "forms/form_builder.h"

namespace corvanta::forms::account {

inline constexpr Colour kTeal = 0x9BA32B;
inline constexpr Colour kWhite = 0xFFFFFF;
inline constexpr Colour kGreyText = 0x606060;
inline constexpr Colour kDarkText = 0x303030;
inline constexpr Colour kRed = 0x0000FF;
inline constexpr Colour kBody = 0xF6F6F4;

/// The message box's close button: a grey cross that reads on the light body.
inline const Pictures kClose{"msgbox_close_normal.png", "msgbox_close_hover.png",
                             "msgbox_close_pressed.png", ""};

/// The buttons of these windows, drawn at the size they are shown (120 x 30); the disabled one is
/// grey.
inline const Pictures kButton{"button_120x30_normal.png", "button_120x30_hover.png",
                              "button_120x30_pressed.png", "button_120x30_disabled.png"};

/// A frameless form of this size with the frame, the title row `title_name` showing `title` and
/// the close button `close_name` at its right.
FormDef framed_form(const char* name, const char* title, int width, int height,
                    const char* frame_name, const char* title_name, const char* close_name);

/// A teal button with its caption in white.
ControlDef teal_button(const char* name, int left, int top, std::string caption);

/// A plain label in grey text.
ControlDef grey_label(const char* name, int left, int top, int width, int height,
                      std::string caption);

}  // namespace corvanta::forms::account
