#pragma once
// The names of the message box's controls, as its form gives them.

namespace corvanta::names::message_box {

inline constexpr const char* kWindow = "MessageBoxWindow";

// The frame and its title row.
inline constexpr const char* kFrame = "外形框1";
inline constexpr const char* kIcon = "图片框1";
inline constexpr const char* kTitle = "标签_标题";
inline constexpr const char* kCloseButton = "扁平_关闭按钮";

// The message and its answer.
inline constexpr const char* kTextBackground = "标签_背景";
inline constexpr const char* kText = "标签_文本";
inline constexpr const char* kConfirmButton = "扁平_确认按钮";
// Stands in the message's place, with a scroll bar, for a text taller than the screen allows.
inline constexpr const char* kScrolledText = "编辑框_长文本";

}  // namespace corvanta::names::message_box
