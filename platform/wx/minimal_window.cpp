// The smallest wx program that shows a window: what the benchmarks measure the program against.
// It shares nothing with the platform library, so its figures are the toolkit's alone.
//
//   minimal_window [--beat MS] [--label-and-boxes]
//
// With --beat, the main loop also wakes every MS milliseconds and does nothing: what a window whose
// content moves that often (the notice marquees, every 20 ms) costs before it draws anything.
// With --label-and-boxes, the frame holds one label and two text boxes, the least a sign-in window
// shows: what drawing text and making native boxes add to a blank frame. The label says what the
// login window's status line says when it is ready, in the same script, so that finding and
// loading a font for it is part of the comparison.
#include <glib.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

class MinimalApp : public wxApp {
  public:
    bool OnInit() override {
        long beat_ms = 0;
        bool label_and_boxes = false;
        for (int i = 1; i < argc; ++i) {
            if (argv[i] == "--beat" && i + 1 < argc && argv[i + 1].ToLong(&beat_ms)) ++i;
            if (argv[i] == "--label-and-boxes") label_and_boxes = true;
        }
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Minimal window");
        if (label_and_boxes) {
            auto* panel = new wxPanel(frame);
            auto* column = new wxBoxSizer(wxVERTICAL);
            column->Add(
                new wxStaticText(panel, wxID_ANY, wxString::FromUTF8("状态：初始化成功...")), 0,
                wxALL, 8);
            column->Add(new wxTextCtrl(panel, wxID_ANY), 0, wxALL | wxEXPAND, 8);
            column->Add(new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                       wxTE_PASSWORD),
                        0, wxALL | wxEXPAND, 8);
            panel->SetSizer(column);
        }
        frame->Show();
        if (beat_ms > 0)
            g_timeout_add(
                static_cast<guint>(beat_ms), [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; },
                nullptr);
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(MinimalApp);
