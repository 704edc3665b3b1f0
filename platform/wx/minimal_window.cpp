// The smallest wx program that shows a window: what the benchmarks measure the program against.
// It shares nothing with the platform library, so its figures are the toolkit's alone.
//
//   minimal_window [--beat MS]
//
// With --beat, the main loop also wakes every MS milliseconds and does nothing: what a window whose
// content moves that often (the notice marquees, every 20 ms) costs before it draws anything.
#include <glib.h>
#include <wx/app.h>
#include <wx/frame.h>

namespace {

class MinimalApp : public wxApp {
  public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Minimal window");
        frame->Show();
        long beat_ms = 0;
        if (argc == 3 && argv[1] == "--beat" && argv[2].ToLong(&beat_ms) && beat_ms > 0)
            g_timeout_add(
                static_cast<guint>(beat_ms), [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; },
                nullptr);
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(MinimalApp);
