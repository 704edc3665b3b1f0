#pragma once
// The names of the updater window's controls, as its form gives them.

namespace corvanta::names::updater {

inline constexpr const char* kWindow = "UpdaterWindow";

inline constexpr const char* kProgress = "进度条1";
inline constexpr const char* kProgressText = "透明标签1";
inline constexpr const char* kProgressTimer = "时钟1";

}  // namespace corvanta::names::updater
