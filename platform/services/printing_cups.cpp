// The print service over CUPS: queues listed and jobs sent through the scheduler of the
// environment, each job rendered as a one-page PDF with cairo and pango on the paper of its
// destination.
#include <cairo-pdf.h>
#include <cairo.h>
#include <cups/cups.h>
#include <pango/pangocairo.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/services/loaded_library.h"
#include "platform/services/printing.h"

namespace corvanta {
namespace {

// How long a caller waits for the print system. A local scheduler answers in milliseconds; one that
// is gone or hangs costs this much, never more.
constexpr std::chrono::milliseconds kListingLimit{3000};
constexpr std::chrono::milliseconds kPrintLimit{8000};

// A font that holds Chinese, at the size of a desktop's default interface font.
constexpr const char* kFontFamily = "WenQuanYi Zen Hei";
constexpr double kFontPoints = 9.0;
// When a destination does not tell its resolution: that of the usual thermal receipt printer.
constexpr int kFallbackDpi = 203;
// When a destination does not tell its paper: A4, in points.
constexpr double kFallbackWidthPt = 595.28, kFallbackHeightPt = 841.89;
// A picture larger than this on either side is not a picture this program makes.
constexpr std::int64_t kMaxPictureSide = 16384;

/// Runs `work` on a thread of its own and waits at most `limit` for its result. libcups has
/// requests of its own inside its calls that wait a minute and more for a scheduler that accepted
/// and does not answer; a call given up on finishes on its own and its result is dropped. Each
/// thread has its own libcups state, so each call also reads the environment's server afresh.
template <class Result>
std::optional<Result> within(std::chrono::milliseconds limit, std::function<Result()> work) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable finished;
        std::optional<Result> result;
    };
    auto shared = std::make_shared<Shared>();
    try {
        std::thread([shared, work = std::move(work)] {
            Result result = work();
            std::lock_guard lock(shared->mutex);
            shared->result = std::move(result);
            shared->finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    std::unique_lock lock(shared->mutex);
    shared->finished.wait_for(lock, limit, [&] { return shared->result.has_value(); });
    return shared->result;
}

// libcups, opened at the first use of the service; each member points at the function of its name.
struct Cups {
    decltype(&::cupsGetDests2) cupsGetDests2;
    decltype(&::cupsFreeDests) cupsFreeDests;
    decltype(&::cupsLastError) cupsLastError;
    decltype(&::cupsGetNamedDest) cupsGetNamedDest;
    decltype(&::cupsGetOption) cupsGetOption;
    decltype(&::cupsCopyDestInfo) cupsCopyDestInfo;
    decltype(&::cupsFreeDestInfo) cupsFreeDestInfo;
    decltype(&::cupsGetDestMediaDefault) cupsGetDestMediaDefault;
    decltype(&::cupsFindDestDefault) cupsFindDestDefault;
    decltype(&::ippGetResolution) ippGetResolution;
    decltype(&::cupsCreateJob) cupsCreateJob;
    decltype(&::cupsStartDocument) cupsStartDocument;
    decltype(&::cupsWriteRequestData) cupsWriteRequestData;
    decltype(&::cupsFinishDocument) cupsFinishDocument;
    decltype(&::cupsCancelJob2) cupsCancelJob2;
};

/// The functions of libcups; null when it is not installed, and the machine then has no print
/// system.
const Cups* cups_library() {
    static const std::optional<Cups> functions =
        open_library<Cups>("libcups.so.2", [](void* library, Cups& f) {
            return CORVANTA_FIND_FUNCTION(library, f, cupsGetDests2) &&
                   CORVANTA_FIND_FUNCTION(library, f, cupsFreeDests) &&
                   CORVANTA_FIND_FUNCTION(library, f, cupsLastError) &&
                   CORVANTA_FIND_FUNCTION(library, f, cupsGetNamedDest) &&
                   CORVANTA_FIND_FUNCTION(library, f, cupsGetOption) &&
                   CORVANTA_FIND_FUNCTION(library, f, cupsCopyDestInfo) &&
                   CORVANTA_FIND_FUNCTION(library, f, cupsFreeDestInfo) &&
                   CORVANTA_FIND_FUNCTION(library, f, cupsGetDestMediaDefault) &&
                   CORVANTA_FIND_FUNCTION(library, f, cupsFindDestDefault) &&
                   CORVANTA_FIND_FUNCTION(library, f, ippGetResolution) &&
                   CORVANTA_FIND_FUNCTION(library, f, cupsCreateJob) &&
                   CORVANTA_FIND_FUNCTION(library, f, cupsStartDocument) &&
                   CORVANTA_FIND_FUNCTION(library, f, cupsWriteRequestData) &&
                   CORVANTA_FIND_FUNCTION(library, f, cupsFinishDocument) &&
                   CORVANTA_FIND_FUNCTION(library, f, cupsCancelJob2);
        });
    return functions ? &*functions : nullptr;
}

struct DestCloser {
    const Cups* cups;
    void operator()(cups_dest_t* dest) const { cups->cupsFreeDests(1, dest); }
};
using Dest = std::unique_ptr<cups_dest_t, DestCloser>;

bool is_configured_queue(const Cups& cups, const cups_dest_t& dest) {
    if (dest.instance) return false;  // a set of saved options, not a queue of its own
    const char* type = cups.cupsGetOption("printer-type", dest.num_options, dest.options);
    return !type || (std::strtol(type, nullptr, 10) & CUPS_PRINTER_DISCOVERED) == 0;
}

// ---------------------------------------------------------------------------------------------
// Pictures

std::uint32_t le16(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
std::uint32_t le32(const std::string& b, std::size_t at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}

struct SurfaceCloser {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceCloser>;

/// An uncompressed Windows bitmap (1, 4, 8, 24 or 32 bits a pixel, either row order); null for
/// anything else or anything that does not add up.
Surface decode_bmp(const std::string& b) {
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return nullptr;
    const std::uint32_t pixels_at = le32(b, 10);
    const std::uint32_t header = le32(b, 14);
    const std::int64_t width = static_cast<std::int32_t>(le32(b, 18));
    const std::int64_t signed_height = static_cast<std::int32_t>(le32(b, 22));
    const std::uint32_t bits = le16(b, 28);
    const std::uint32_t compression = le32(b, 30);
    const std::uint32_t colours_used = le32(b, 46);
    const std::int64_t height = std::llabs(signed_height);
    if (header < 40 || compression != 0 || width <= 0 || height == 0 || width > kMaxPictureSide ||
        height > kMaxPictureSide)
        return nullptr;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return nullptr;

    std::vector<std::uint32_t> palette;
    if (bits <= 8) {
        const std::uint64_t count = colours_used ? colours_used : (1u << bits);
        const std::uint64_t palette_at = 14ull + header;
        if (count > 256 || palette_at + 4 * count > b.size()) return nullptr;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::size_t at = palette_at + 4 * i;
            palette.push_back(le32(b, at) & 0xFFFFFFu);  // B, G, R, unused: 0x00RRGGBB
        }
    }
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
    if (pixels_at + stride * static_cast<std::uint64_t>(height) > b.size()) return nullptr;

    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width),
                                               static_cast<int>(height)));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int out_stride = cairo_image_surface_get_stride(surface.get());
    const auto* bytes = reinterpret_cast<const unsigned char*>(b.data());
    for (std::int64_t row = 0; row < height; ++row) {
        const std::int64_t source_row = signed_height < 0 ? row : height - 1 - row;
        const unsigned char* in = bytes + pixels_at + stride * source_row;
        auto* out = reinterpret_cast<std::uint32_t*>(data + out_stride * row);
        for (std::int64_t x = 0; x < width; ++x) {
            std::uint32_t pixel = 0;
            if (bits >= 24) {
                const unsigned char* p = in + x * (bits / 8);
                pixel = static_cast<std::uint32_t>(p[2]) << 16 | p[1] << 8 | p[0];
            } else {
                std::uint32_t index;
                if (bits == 8)
                    index = in[x];
                else if (bits == 4)
                    index = (in[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
                else
                    index = (in[x / 8] >> (7 - x % 8)) & 0x01;
                pixel = index < palette.size() ? palette[index] : 0;
            }
            out[x] = pixel;
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

struct ReadCursor {
    const std::string* bytes;
    std::size_t at = 0;
};

cairo_status_t read_bytes(void* closure, unsigned char* data, unsigned int length) {
    auto* cursor = static_cast<ReadCursor*>(closure);
    if (cursor->bytes->size() - cursor->at < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, cursor->bytes->data() + cursor->at, length);
    cursor->at += length;
    return CAIRO_STATUS_SUCCESS;
}

/// The picture in `bytes`, its format taken from the data; null when it is neither BMP nor PNG.
Surface decode_picture(const std::string& bytes) {
    if (bytes.compare(0, 2, "BM") == 0) return decode_bmp(bytes);
    if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
        ReadCursor cursor{&bytes};
        Surface surface(cairo_image_surface_create_from_png_stream(read_bytes, &cursor));
        if (cairo_surface_status(surface.get()) == CAIRO_STATUS_SUCCESS) return surface;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The page

struct Paper {
    double width_pt = kFallbackWidthPt, height_pt = kFallbackHeightPt;
    int dpi = kFallbackDpi;
};

/// The default paper and resolution of a destination, as far as it tells them.
Paper paper_of(const Cups& cups, http_t* http, cups_dest_t* dest) {
    Paper paper;
    cups_dinfo_t* info = cups.cupsCopyDestInfo(http, dest);
    if (!info) return paper;
    cups_size_t size{};
    if (cups.cupsGetDestMediaDefault(http, dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &size) &&
        size.width > 0 && size.length > 0) {
        paper.width_pt = size.width * 72.0 / 2540.0;
        paper.height_pt = size.length * 72.0 / 2540.0;
    }
    if (ipp_attribute_t* res = cups.cupsFindDestDefault(http, dest, info, "printer-resolution")) {
        int y = 0;
        ipp_res_t units = IPP_RES_PER_INCH;
        int x = cups.ippGetResolution(res, 0, &y, &units);
        if (units == IPP_RES_PER_CM) x = static_cast<int>(std::lround(x * 2.54));
        if (x >= 72 && x <= 4800) paper.dpi = x;
    }
    cups.cupsFreeDestInfo(info);
    return paper;
}

cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

/// The job as a one-page PDF; empty when cairo could not make it.
std::string render_pdf(const PrintJob& job, const Paper& paper) {
    std::string pdf;
    Surface surface(
        cairo_pdf_surface_create_for_stream(append_bytes, &pdf, paper.width_pt, paper.height_pt));
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE,
                                   job.document_name.c_str());
    cairo_t* cr = cairo_create(surface.get());
    // From here on one unit is one device pixel of the destination.
    const double scale = 72.0 / paper.dpi;
    cairo_scale(cr, scale, scale);
    cairo_set_source_rgb(cr, 0, 0, 0);

    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string(kFontFamily);
    pango_font_description_set_absolute_size(font, kFontPoints * paper.dpi / 72.0 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    // A line wider than the paper goes on below rather than off the edge.
    pango_layout_set_width(layout, static_cast<int>(paper.width_pt / scale * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    // The height of one line of the font, in the layout's own units (font metrics would come in
    // the surface's).
    pango_layout_set_text(layout, "中Ag", -1);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    const double text_height = logical.height / double(PANGO_SCALE);
    const double ascent = pango_layout_get_baseline(layout) / double(PANGO_SCALE);

    double top = 0;
    for (const std::string& line : job.lines) {
        pango_layout_set_text(layout, line.data(), static_cast<int>(line.size()));
        const int rows = pango_layout_get_line_count(layout);
        for (int i = 0; i < std::max(rows, 1); ++i) {
            if (i < rows) {
                cairo_move_to(cr, 0, top + ascent);
                pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(layout, i));
            }
            top += text_height + 2;
        }
    }
    g_object_unref(layout);
    pango_font_description_free(font);

    for (const PrintPicture& picture : job.pictures) {
        Surface image = decode_picture(picture.bytes);
        if (!image || picture.width <= 0 || picture.height <= 0) continue;
        const int w = cairo_image_surface_get_width(image.get());
        const int h = cairo_image_surface_get_height(image.get());
        cairo_save(cr);
        cairo_translate(cr, picture.x, picture.y);
        cairo_scale(cr, double(picture.width) / w, double(picture.height) / h);
        cairo_set_source_surface(cr, image.get(), 0, 0);
        // A QR code keeps its sharp modules when it is enlarged.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_fill(cr);
        cairo_restore(cr);
    }

    cairo_show_page(cr);
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_finish(surface.get());
    if (!drawn || cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return {};
    return pdf;
}

// ---------------------------------------------------------------------------------------------
// The service

std::optional<std::vector<std::string>> list_queues(const Cups& cups) {
    cups_dest_t* dests = nullptr;
    const int count = cups.cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    // A scheduler without queues answers "not found"; that is an empty list, not a failure.
    const ipp_status_t status = cups.cupsLastError();
    if (count == 0 && status > IPP_STATUS_OK_EVENTS_COMPLETE &&
        status != IPP_STATUS_ERROR_NOT_FOUND) {
        cups.cupsFreeDests(count, dests);
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        if (is_configured_queue(cups, dests[i])) names.emplace_back(dests[i].name);
    cups.cupsFreeDests(count, dests);
    return names;
}

std::string default_queue(const Cups& cups) {
    Dest dest(cups.cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr), {&cups});
    return dest ? std::string(dest->name) : std::string();
}

bool send_job(const Cups& cups, const PrintJob& job) {
    Dest dest(nullptr, {&cups});
    if (!job.destination.empty())
        dest.reset(cups.cupsGetNamedDest(CUPS_HTTP_DEFAULT, job.destination.c_str(), nullptr));
    if (!dest) dest.reset(cups.cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr));
    if (!dest) return false;

    const std::string pdf = render_pdf(job, paper_of(cups, CUPS_HTTP_DEFAULT, dest.get()));
    if (pdf.empty()) return false;

    const char* name = dest->name;
    const int job_id =
        cups.cupsCreateJob(CUPS_HTTP_DEFAULT, name, job.document_name.c_str(), 0, nullptr);
    if (job_id <= 0) return false;
    bool sent = cups.cupsStartDocument(CUPS_HTTP_DEFAULT, name, job_id, job.document_name.c_str(),
                                       CUPS_FORMAT_PDF, 1) == HTTP_STATUS_CONTINUE;
    sent = sent && cups.cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.data(), pdf.size()) ==
                       HTTP_STATUS_CONTINUE;
    if (sent)
        return cups.cupsFinishDocument(CUPS_HTTP_DEFAULT, name) <= IPP_STATUS_OK_EVENTS_COMPLETE;
    cups.cupsCancelJob2(CUPS_HTTP_DEFAULT, name, job_id, 0);
    return false;
}

// Without libcups there is no print system: nothing is listed and nothing prints.
class CupsPrintService : public PrintService {
  public:
    std::optional<std::vector<std::string>> destinations() override {
        const Cups* cups = cups_library();
        if (!cups) return std::nullopt;
        auto names = within<std::optional<std::vector<std::string>>>(
            kListingLimit, [cups] { return list_queues(*cups); });
        return names ? *names : std::nullopt;
    }

    std::string default_destination() override {
        const Cups* cups = cups_library();
        if (!cups) return {};
        return within<std::string>(kListingLimit, [cups] { return default_queue(*cups); })
            .value_or(std::string());
    }

    bool print(const PrintJob& job) override {
        const Cups* cups = cups_library();
        if (!cups) return false;
        return within<bool>(kPrintLimit, [cups, job] { return send_job(*cups, job); })
            .value_or(false);
    }
};

}  // namespace

PrintService& cups_print_service() {
    static CupsPrintService service;
    return service;
}

}  // namespace corvanta
