#pragma once
// Alternating row colours for the list views: a picture one pixel wide and two rows high, tiled
// behind the rows.
#include "platform/ui/form.h"

namespace corvanta {

inline constexpr Colour kStripeFirst = 0xFFFFFF;
inline constexpr Colour kStripeSecond = 0xF9F4F1;

/// Draws the stripe for `list`'s row height and makes it the list's background (or removes the
/// background when `apply` is false).
void stripe_list_rows(Window& window, Control& list, bool tiled = true, bool apply = true,
                      Colour first_colour = kStripeFirst, bool set_colours = true,
                      Colour second_colour = kStripeSecond);

/// The distance between the tops of the list's first and second rows (0 with fewer than two rows).
int list_row_height(Window& window, Control& list);

/// Where the stripe picture is written: a private per-user folder.
std::string stripe_picture_path();

}  // namespace corvanta
