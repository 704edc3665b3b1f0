/*
 * Keeps decoded pictures by name, where a name is either a file under the program folder's
 * pictures directory or a full path. prepare fills a shared job list and starts up to four async
 * workers that decode into Decoding objects, each also held by its entry. entry waits for a
 * pending decoding and takes its image, and it checks full-path files again by modification time
 * and size. scaled makes and keeps one bitmap per size, then drops the decoded image. set_folder
 * and the destructor wait for the workers first. pictures_shown_at_first picks the names a window
 * should prepare.
 */
#include "platform/wx/pictures.h"

#include <sys/stat.h>
#include <wx/log.h>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>

namespace corvanta::wx {
namespace {

// Enough to decode a window's pictures side by side; an old machine has fewer cores than this.
constexpr std::size_t kMaxWorkers = 4;

struct Stamp {
    // Both fields are -1 for a missing file, so a file that is still missing compares equal to its
    // stored stamp and is not read again.
    long long mtime_ns = -1, size = -1;  // -1: no regular file there
};

Stamp stamp_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    // Seconds and nanoseconds are folded into one count: 5 s and 7 ns give 5000000007.
    return {static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec,
            static_cast<long long>(st.st_size)};
}

void load(wxImage& image, const std::string& path) {
    wxLogNull quiet;  // a broken file draws nothing; no message box for it
    image.LoadFile(wxString::FromUTF8(path.c_str()));
}

bool is_full_path(const std::string& name) {
    return !name.empty() && name.front() == '/';
}

}  // namespace

PictureCache::~PictureCache() {
    wait_for_workers();
}

void PictureCache::set_folder(std::string folder) {
    if (folder == folder_) return;
    wait_for_workers();
    entries_.clear();
    folder_ = std::move(folder);
}

std::string PictureCache::path_of(const std::string& name) const {
    if (is_full_path(name)) return name;
    return folder_ + "/pictures/" + name;
}

void PictureCache::wait_for_workers() {
    for (auto& worker : workers_) worker.wait();
    workers_.clear();
}

bool PictureCache::renew(Entry& e, const std::string& path) {
    const Stamp now = stamp_of(path);
    // Clearing the whole entry also drops its cached sizes, natural size and any pending decoding.
    e = Entry{};
    e.mtime_ns = now.mtime_ns;
    e.size = now.size;
    return now.size >= 0;
}

void PictureCache::prepare(const std::vector<std::string>& names) {
    struct Jobs {
        std::mutex mutex;
        std::vector<std::pair<std::string, std::shared_ptr<Decoding>>> list;
        std::size_t next = 0;
    };
    auto jobs = std::make_shared<Jobs>();
    for (const std::string& name : names) {
        // A name already in entries_, including a repeat within names, gets no second job.
        if (name.empty() || entries_.count(name)) continue;
        const std::string path = path_of(name);
        Entry& e = entries_[name];
        // A missing file still keeps an entry with no decoding, so entry returns null for it
        // without touching the disk.
        if (!renew(e, path)) continue;
        e.decoding = std::make_shared<Decoding>();
        jobs->list.emplace_back(path, e.decoding);
    }
    if (jobs->list.empty()) return;

    auto decode_jobs = [jobs] {
        for (;;) {
            std::shared_ptr<Decoding> decoding;
            std::string path;
            {
                std::lock_guard lock(jobs->mutex);
                // The shared index is advanced under the mutex, so each job goes to exactly one
                // worker and every worker stops once the list is used up.
                if (jobs->next == jobs->list.size()) return;
                std::tie(path, decoding) = jobs->list[jobs->next++];
            }
            // The lock is held through the whole load, so entry cannot take the image while it is
            // half decoded.
            std::lock_guard lock(decoding->mutex);
            load(decoding->image, path);
            decoding->done = true;
            decoding->finished.notify_all();
        }
    };
    // Futures that have already finished are dropped, so workers_ does not grow with every window
    // opened.
    std::erase_if(workers_, [](const std::future<void>& worker) {
        return worker.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    // For example, 10 jobs on 8 cores give 4 workers and 2 jobs give 2. A hardware_concurrency of
    // 0 counts as 1.
    const std::size_t count =
        std::min({jobs->list.size(), kMaxWorkers,
                  std::size_t{std::max(1u, std::thread::hardware_concurrency())}});
    try {
        for (std::size_t i = 0; i < count; ++i)
            workers_.push_back(std::async(std::launch::async, decode_jobs));
    } catch (const std::system_error&) {
        // Any workers that did start keep taking jobs from the same list alongside this call.
        decode_jobs();  // no thread to be had: whatever no worker took is decoded here
    }
}

PictureCache::Entry* PictureCache::entry(const std::string& name) {
    if (name.empty()) return nullptr;
    auto it = entries_.find(name);
    // The pictures of the program folder stay as they are while the program runs, and are looked
    // at once. One the program writes itself is looked at every time, and read again when it has
    // been rewritten.
    if (it == entries_.end() || is_full_path(name)) {
        const std::string path = path_of(name);
        Entry& e = entries_[name];
        const Stamp now = stamp_of(path);
        // A name seen for the first time is always read; a full path is read again only when its
        // stamp has changed.
        if (it == entries_.end() || e.mtime_ns != now.mtime_ns || e.size != now.size) {
            if (renew(e, path)) load(e.image, path);
        }
        // Looked up again because the iterator was end when the entry had just been made.
        it = entries_.find(name);
    }
    Entry& e = it->second;
    if (e.decoding) {
        std::unique_lock lock(e.decoding->mutex);
        // The UI thread blocks here until the worker has finished this one picture.
        e.decoding->finished.wait(lock, [&] { return e.decoding->done; });
        e.image = e.decoding->image;
        e.decoding->image = wxImage();
        lock.unlock();
        e.decoding.reset();
    }
    // natural outlives the image, which scaled moves out, so a positive width still marks a
    // readable picture.
    if (e.image.IsOk()) e.natural = e.image.GetSize();
    return e.natural.x > 0 ? &e : nullptr;
}

wxBitmap PictureCache::picture(const std::string& name) {
    Entry* e = entry(name);
    if (!e) return wxBitmap();
    return scaled(name, e->natural.x, e->natural.y);
}

wxBitmap PictureCache::scaled(const std::string& name, int width, int height) {
    if (width <= 0 || height <= 0) return wxBitmap();
    Entry* e = entry(name);
    if (!e) return wxBitmap();
    auto key = std::make_pair(width, height);
    auto it = e->sizes.find(key);
    if (it != e->sizes.end()) return it->second;
    // The decoded image is used up by the first bitmap; any later new size reads the file again.
    wxImage image = std::move(e->image);
    e->image = wxImage();
    if (!image.IsOk()) load(image, path_of(name));
    if (!image.IsOk()) return wxBitmap();
    if (image.GetWidth() != width || image.GetHeight() != height)
        image = image.Scale(width, height, wxIMAGE_QUALITY_HIGH);
    wxBitmap bitmap(image);
    // On the 17th size, every cached size is cleared before the new one is stored.
    if (e->sizes.size() > 16) e->sizes.clear();  // moving controls must not pile up sizes
    e->sizes.emplace(key, bitmap);
    return bitmap;
}

std::vector<std::string> pictures_shown_at_first(const FormDef& def) {
    std::map<std::string_view, const ControlDef*> by_name;
    for (const ControlDef& c : def.controls) by_name[c.name] = &c;
    // Shown: visible, and so is its container, on the page that container opens on.
    auto shown = [&](const ControlDef& control) {
        std::size_t depth = 0;  // a form that names itself as its own container stops somewhere
        // At most controls+1 steps are taken, so a cycle of parents ends and counts as shown.
        for (const ControlDef* c = &control; c && depth++ <= def.controls.size();) {
            if (!c->visible) return false;
            auto parent = by_name.find(c->parent);
            if (parent == by_name.end()) return true;
            // A negative page ties the control to no page of its tab control.
            if (parent->second->kind == ControlKind::TabControl && c->page >= 0 &&
                c->page != parent->second->value)
                return false;
            c = parent->second;
        }
        return true;
    };
    std::vector<std::string> names;
    if (!def.background.empty()) names.push_back(def.background);
    for (const ControlDef& c : def.controls) {
        if (!shown(c)) continue;
        const Pictures& p = c.pictures;
        // A disabled control shows its disabled picture when it has one, otherwise its normal
        // picture.
        const std::string& first = !c.enabled && !p.disabled.empty() ? p.disabled : p.normal;
        if (!first.empty()) names.push_back(first);
    }
    return names;
}

}  // namespace corvanta::wx
