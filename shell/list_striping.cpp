/*
 * Renders a two-row stripe on a temporary drawing board window, then writes it to a per-user file
 * and sets it as the list's background. The board is made one pixel wide when created and twice
 * the row height, with a rectangle drawn over its top half. The window closes as soon as its
 * picture bytes are taken.
 */
#include "shell/list_striping.h"

#include "forms/forms.h"
#include "names/drawing_board_window.h"
#include "platform/services/files.h"
#include "platform/ui/runtime.h"

namespace corvanta {

int list_row_height(Window&, Control& list) {
    Runtime& rt = runtime();
    // Row pitch from the tops of rows 0 and 1, e.g. 20 - 2 = 18.
    return rt.list_row_top(list, 1) - rt.list_row_top(list, 0);
}

std::string stripe_picture_path() {
    return join_path(private_temp_folder(), "lv_stripe.bmp");
}

void stripe_list_rows(Window& window, Control& list, bool tiled, bool apply, Colour first_colour,
                      bool set_colours, Colour second_colour) {
    (void)tiled;  // the list always tiles its background picture
    Runtime& rt = runtime();
    Window& board_window = rt.load_window(
        forms::drawing_board_window(), WindowLoad::Modeless, nullptr,
        [](Window& w) { w.on_created = [&w] { w[names::drawing_board::kBoard].set_width(1); }; });
    Control& board = board_window[names::drawing_board::kBoard];
    const int h = list_row_height(window, list);
    // With h = 18 the board is 36 high, and the rectangle covers its top 18 rows.
    board.set_height(2 * h);
    if (set_colours) board.set_colours(first_colour, second_colour);
    board.draw_rectangle(0, 0, board.width(), board.height() / 2);
    const std::string picture = board.picture_bytes();
    board_window.close();

    if (!apply) {
        list.set_background_picture({});
        return;
    }
    // The file lives in a folder of our own and is replaced, never written through a link.
    const std::string path = stripe_picture_path();
    // If replacing the file fails, the list gets an empty path, the same as when apply is false.
    list.set_background_picture(replace_file(path, picture, 0600) ? path : std::string());
}

}  // namespace corvanta
