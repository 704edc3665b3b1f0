#pragma once
// The names of the status window's controls, as its form gives them.

namespace corvanta::names::status {

inline constexpr const char* kWindow = "StatusWindow";

inline constexpr const char* kStatus = "初始化状态";

}  // namespace corvanta::names::status
