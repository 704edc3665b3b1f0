#pragma once
// The names of the export progress window's controls, as its form gives them.

namespace corvanta::names::export_progress {

inline constexpr const char* kWindow = "ExportProgressWindow";

inline constexpr const char* kBar = "进度条1";
/// Empty unless a red-envelope batch says how its envelopes went.
inline constexpr const char* kLabel = "标签";

}  // namespace corvanta::names::export_progress
