#pragma once
// The pictures the windows carry: PNG (or BMP) files under "<program folder>/pictures/", or a file
// named by its full path (pictures the program writes itself). A missing or unreadable picture
// draws nothing.
#include <wx/bitmap.h>
#include <wx/image.h>

#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/form.h"

namespace corvanta::wx {

class PictureCache {
  public:
    PictureCache() = default;
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;
    /// Waits for the pictures still being decoded.
    ~PictureCache();

    /// The program folder; the pictures read under another one are forgotten.
    void set_folder(std::string folder);
    const std::string& folder() const { return folder_; }

    /// Starts decoding these pictures on worker threads, so that the first paint of a window finds
    /// them decoded instead of decoding them one by one on the UI thread.
    void prepare(const std::vector<std::string>& names);

    /// The picture at its own size; an invalid bitmap when there is none.
    wxBitmap picture(const std::string& name);
    /// The picture scaled to exactly `width` x `height`; an invalid bitmap when there is none.
    wxBitmap scaled(const std::string& name, int width, int height);

  private:
    /// A picture being decoded off the UI thread: the worker fills `image` and sets `done`; the UI
    /// thread takes the image out, so no copy of it is ever shared between the threads.
    struct Decoding {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        wxImage image;
    };
    struct Entry {
        // Modification time and size: a picture the program rewrites under the same name is read
        // again.
        long long mtime_ns = -1, size = -1;
        std::shared_ptr<Decoding> decoding;  // while a worker decodes it
        // The decoded file, kept only until a bitmap has been made of it: a window shows each
        // picture at one size, and keeping both would hold every picture twice. A new size decodes
        // the file again.
        wxImage image;
        wxSize natural;  // the picture's own size; none: no picture could be read
        std::map<std::pair<int, int>, wxBitmap> sizes;
    };
    Entry* entry(const std::string& name);
    /// Makes the entry of `name` for the file as it is now; false when there is no such file.
    bool renew(Entry& e, const std::string& path);
    std::string path_of(const std::string& name) const;
    void wait_for_workers();

    std::string folder_;
    std::map<std::string, Entry> entries_;
    std::vector<std::future<void>> workers_;
};

/// The pictures a window of this definition shows as it opens: its background and each control's
/// picture for the state it starts in (hover and pressed pictures come with the pointer).
std::vector<std::string> pictures_shown_at_first(const FormDef& def);

}  // namespace corvanta::wx
