#pragma once
// The names of the drawing board window's controls, as its form gives them.

namespace corvanta::names::drawing_board {

inline constexpr const char* kWindow = "DrawingBoardWindow";

inline constexpr const char* kBoard = "画板";

}  // namespace corvanta::names::drawing_board
