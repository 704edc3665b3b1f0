#include "platform/wx/pictures.h"

#include <sys/stat.h>
#include <wx/log.h>

namespace corvanta::wx {

std::string PictureCache::path_of(const std::string& name) const {
    if (!name.empty() && name.front() == '/') return name;
    return folder_ + "/pictures/" + name;
}

PictureCache::Entry* PictureCache::entry(const std::string& name) {
    if (name.empty()) return nullptr;
    const std::string path = path_of(name);
    struct stat st {};
    long long mtime_ns = -1, size = -1;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
        size = static_cast<long long>(st.st_size);
    }
    Entry& e = entries_[name];
    if (e.mtime_ns != mtime_ns || e.size != size) {
        e = Entry{};
        e.mtime_ns = mtime_ns;
        e.size = size;
        if (size >= 0) {
            wxLogNull quiet;  // a broken file draws nothing; no message box for it
            e.image.LoadFile(wxString::FromUTF8(path.c_str()));
        }
    }
    return e.image.IsOk() ? &e : nullptr;
}

wxBitmap PictureCache::picture(const std::string& name) {
    Entry* e = entry(name);
    if (!e) return wxBitmap();
    return scaled(name, e->image.GetWidth(), e->image.GetHeight());
}

wxBitmap PictureCache::scaled(const std::string& name, int width, int height) {
    if (width <= 0 || height <= 0) return wxBitmap();
    Entry* e = entry(name);
    if (!e) return wxBitmap();
    auto key = std::make_pair(width, height);
    auto it = e->sizes.find(key);
    if (it != e->sizes.end()) return it->second;
    wxImage image = e->image;
    if (image.GetWidth() != width || image.GetHeight() != height)
        image = image.Scale(width, height, wxIMAGE_QUALITY_HIGH);
    wxBitmap bitmap(image);
    if (e->sizes.size() > 16) e->sizes.clear();  // moving controls must not pile up sizes
    e->sizes.emplace(key, bitmap);
    return bitmap;
}

}  // namespace corvanta::wx
