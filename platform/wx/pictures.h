#pragma once
// The pictures the windows carry: PNG (or BMP) files under "<program folder>/pictures/", or a file
// named by its full path (pictures the program writes itself). A missing or unreadable picture
// draws nothing.
#include <wx/bitmap.h>
#include <wx/image.h>

#include <map>
#include <string>
#include <utility>

namespace corvanta::wx {

class PictureCache {
  public:
    void set_folder(std::string folder) { folder_ = std::move(folder); }
    const std::string& folder() const { return folder_; }

    /// The picture at its own size; an invalid bitmap when there is none.
    wxBitmap picture(const std::string& name);
    /// The picture scaled to exactly `width` x `height`; an invalid bitmap when there is none.
    wxBitmap scaled(const std::string& name, int width, int height);

  private:
    struct Entry {
        // Modification time and size: a picture the program rewrites under the same name is read
        // again.
        long long mtime_ns = -1, size = -1;
        wxImage image;
        std::map<std::pair<int, int>, wxBitmap> sizes;
    };
    Entry* entry(const std::string& name);
    std::string path_of(const std::string& name) const;

    std::string folder_;
    std::map<std::string, Entry> entries_;
};

}  // namespace corvanta::wx
