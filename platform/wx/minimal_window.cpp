// The smallest wx program that shows a window: what the benchmarks measure the program against.
// It shares nothing with the platform library, so its figures are the toolkit's alone.
#include <wx/app.h>
#include <wx/frame.h>

namespace {

class MinimalApp : public wxApp {
  public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Minimal window");
        frame->Show();
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(MinimalApp);
