#include "platform/services/workbook.h"

#include <fcntl.h>
#include <gsf/gsf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <optional>
#include <utility>

#include "common/encoding.h"
#include "common/little_endian.h"
#include "platform/services/files.h"
#include "platform/services/loaded_library.h"
#include "platform/ui/runtime.h"

namespace corvanta {
namespace {

// Record identifiers of BIFF8.
constexpr std::uint16_t kBof = 0x0809, kEof = 0x000A, kCodepage = 0x0042, kWindow1 = 0x003D,
                        kFont = 0x0031, kXf = 0x00E0, kStyle = 0x0293, kBoundSheet = 0x0085,
                        kSst = 0x00FC, kContinue = 0x003C, kExtSst = 0x00FF, kDimensions = 0x0200,
                        kLabelSst = 0x00FD, kNumber = 0x0203, kBlank = 0x0201, kWindow2 = 0x023E;

// The most bytes a record body holds; a longer shared string table goes on in CONTINUE records.
constexpr std::size_t kMaxBody = 8224;
// Readers that see a smaller stream look for it in the container's small-block area, where some
// of them do not expect a workbook.
constexpr std::uint64_t kMinStream = 4096;
// Fifteen style formats, then the cells' two.
constexpr std::uint16_t kGeneralXf = 15, kTextXf = 16;
constexpr std::uint16_t kTextFormat = 49;  // built-in "@"

// Record sizes of a sheet around its cells: BOF, DIMENSIONS, then WINDOW2 and EOF.
constexpr std::uint64_t kSheetFrame = (4 + 16) + (4 + 14) + (4 + 18) + 4;

std::uint16_t get16(const char* p) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) |
                                      (static_cast<unsigned char>(p[1]) << 8));
}

void record(std::string& out, std::uint16_t id, std::string_view body) {
    put_le16(out, id);
    put_le16(out, static_cast<std::uint32_t>(body.size()));
    out += body;
}

std::uint16_t xf_of(CellFormat format) {
    return format == CellFormat::Text ? kTextXf : kGeneralXf;
}

std::string bof(std::uint16_t kind) {
    std::string b;
    put_le16(b, 0x0600);  // BIFF8
    put_le16(b, kind);    // 0x0005 workbook globals, 0x0010 worksheet
    put_le16(b, 0x0DBB);  // build
    put_le16(b, 0x07CC);  // year
    put_le32(b, 0);       // file history
    put_le32(b, 0x0006);  // lowest version that may read it
    return b;
}

// XF: font, number format, flags (locked; style XFs also "style" with no parent), alignment
// bottom, then no indent, borders or fill beyond the defaults.
std::string xf(std::uint16_t format, bool style, std::uint8_t used) {
    std::string b;
    put_le16(b, 0);
    put_le16(b, format);
    put_le16(b, style ? 0xFFF5 : 0x0001);
    b += static_cast<char>(0x20);
    b += '\0';
    b += '\0';
    b += static_cast<char>(used);
    put_le32(b, 0);
    put_le32(b, 0);
    put_le16(b, 0x20C0);
    return b;
}

// The workbook's records before the shared strings; each sheet's BOUNDSHEET gives the stream
// position of its BOF.
std::string workbook_head(const std::vector<std::string>& sheet_names,
                          const std::vector<std::uint32_t>& sheet_positions) {
    std::string out;
    record(out, kBof, bof(0x0005));
    std::string codepage;
    put_le16(codepage, 1200);  // texts are UTF-16
    record(out, kCodepage, codepage);
    std::string window;
    for (std::uint32_t v : {0x0000u, 0x0000u, 0x3FCFu, 0x2A4Eu, 0x0038u, 0u, 0u, 1u, 0x0258u})
        put_le16(window, v);
    record(out, kWindow1, window);
    // Four fonts alike (font 4 is never used by the format); every cell uses the first.
    std::string font;
    put_le16(font, 220);             // 11 pt, in twentieths
    put_le16(font, 0);               // no attributes
    put_le16(font, 0x7FFF);          // automatic colour
    put_le16(font, 400);             // normal weight
    put_le16(font, 0);               // no escapement
    font += '\0';                    // no underline
    font += '\0';                    // family
    font += static_cast<char>(134);  // GB2312 character set
    font += '\0';
    font += static_cast<char>(2);  // "宋体" in UTF-16
    font += static_cast<char>(1);
    put_le16(font, 0x5B8B);
    put_le16(font, 0x4F53);
    for (int i = 0; i < 4; ++i) record(out, kFont, font);
    record(out, kXf, xf(0, true, 0));
    for (int i = 1; i < 15; ++i) record(out, kXf, xf(0, true, 0xF4));
    record(out, kXf, xf(0, false, 0));
    record(out, kXf, xf(kTextFormat, false, 0x04));
    std::string style;
    put_le16(style, 0x8000);  // built-in style of XF 0: Normal
    style += '\0';
    style += static_cast<char>(0xFF);
    record(out, kStyle, style);
    for (std::size_t i = 0; i < sheet_names.size(); ++i) {
        const std::string& name = sheet_names[i];
        std::string b;
        put_le32(b, sheet_positions[i]);
        b += '\0';  // visible
        b += '\0';  // worksheet
        b += static_cast<char>(name.size());
        b += '\0';  // ASCII names, one byte a character
        b += name;
        record(out, kBoundSheet, b);
    }
    return out;
}

// A text as the shared string table holds it: character count, flags (1: two bytes a character),
// the characters. Cut at the cell's limit without parting a surrogate pair.
void encode_string(std::string_view utf8, std::string& out) {
    out.clear();
    // Most cells (numbers, order numbers, times) are ASCII: one byte a character as they are.
    if (utf8.size() <= WorkbookWriter::kCellCharacters &&
        std::all_of(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) == 0; })) {
        put_le16(out, static_cast<std::uint32_t>(utf8.size()));
        out += '\0';
        out += utf8;
        return;
    }
    std::u16string units = multibyte_to_wide(utf8);
    if (units.size() > WorkbookWriter::kCellCharacters) {
        std::size_t cut = WorkbookWriter::kCellCharacters;
        if (units[cut - 1] >= 0xD800 && units[cut - 1] <= 0xDBFF) --cut;
        units.resize(cut);
    }
    const bool wide = std::any_of(units.begin(), units.end(), [](char16_t u) { return u > 0xFF; });
    put_le16(out, static_cast<std::uint32_t>(units.size()));
    out += static_cast<char>(wide ? 1 : 0);
    for (char16_t u : units) {
        if (wide)
            put_le16(out, u);
        else
            out += static_cast<char>(u);
    }
}

// Where the strings of one EXTSST bucket begin.
struct Bucket {
    std::uint64_t stream_position;
    std::uint16_t record_offset;
};

// libgsf, opened at the first workbook written: linked, it would load at every start with the XML
// and Unicode libraries it needs (libxml2, ICU), though most runs write no workbook.
struct Gsf {
    decltype(&::gsf_init) gsf_init;
    decltype(&::gsf_output_get_type) gsf_output_get_type;
    decltype(&::gsf_output_stdio_new_FILE) gsf_output_stdio_new_FILE;
    decltype(&::gsf_outfile_msole_new) gsf_outfile_msole_new;
    decltype(&::gsf_outfile_new_child) gsf_outfile_new_child;
    decltype(&::gsf_output_write) gsf_output_write;
    decltype(&::gsf_output_close) gsf_output_close;
    decltype(&::gsf_output_is_closed) gsf_output_is_closed;
};

/// libgsf's functions, initialised once; null when it is not installed, and then no workbook is
/// written.
const Gsf* gsf_library() {
    static const std::optional<Gsf> functions = [] {
        std::optional<Gsf> opened = open_library<Gsf>("libgsf-1.so.114", [](void* library, Gsf& f) {
            return CORVANTA_FIND_FUNCTION(library, f, gsf_init) &&
                   CORVANTA_FIND_FUNCTION(library, f, gsf_output_get_type) &&
                   CORVANTA_FIND_FUNCTION(library, f, gsf_output_stdio_new_FILE) &&
                   CORVANTA_FIND_FUNCTION(library, f, gsf_outfile_msole_new) &&
                   CORVANTA_FIND_FUNCTION(library, f, gsf_outfile_new_child) &&
                   CORVANTA_FIND_FUNCTION(library, f, gsf_output_write) &&
                   CORVANTA_FIND_FUNCTION(library, f, gsf_output_close) &&
                   CORVANTA_FIND_FUNCTION(library, f, gsf_output_is_closed);
        });
        if (opened) opened->gsf_init();
        return opened;
    }();
    return functions ? &*functions : nullptr;
}

// Bytes for the Workbook stream, buffered; counts them and runs `now_and_then` as they go.
class StreamOut {
  public:
    StreamOut(GsfOutput* out, const std::function<void()>& now_and_then)
        : out_(out), now_and_then_(now_and_then) {}

    void write(std::string_view bytes) {
        position_ += bytes.size();
        pending_ += bytes.size();
        if (out_ && bytes.size() >= kDirect) {
            // Large pieces (the cells read back from a spool) go on as they are, uncopied.
            send(buffer_);
            buffer_.clear();
            send(bytes);
        } else if (out_) {
            buffer_ += bytes;
        }
        if (pending_ >= 256 * 1024) flush();
    }
    bool flush() {
        send(buffer_);
        buffer_.clear();
        if (pending_ > 0 && now_and_then_) now_and_then_();
        pending_ = 0;
        return ok_;
    }
    std::uint64_t position() const { return position_; }

  private:
    static constexpr std::size_t kDirect = 64 * 1024;

    void send(std::string_view bytes) {
        if (out_ && !bytes.empty())
            ok_ = ok_ && gsf_library()->gsf_output_write(
                             out_, bytes.size(), reinterpret_cast<const guint8*>(bytes.data()));
    }

    GsfOutput* out_;  // null: only counting
    const std::function<void()>& now_and_then_;
    std::string buffer_;
    std::uint64_t position_ = 0;
    std::uint64_t pending_ = 0;  // bytes since now_and_then last ran
    bool ok_ = true;
};

// Bytes put aside until the workbook is laid out: in memory up to a quarter of a megabyte, the
// rest in an unnamed file, so that a workbook of millions of rows takes no more memory than one of
// a thousand. The file is made in the folder the workbook goes to, which must have room for it
// anyway, else in the user's private temporary folder (which may itself be memory); unnamed,
// nothing is left behind whatever happens. Where no such file can be had the bytes simply stay in
// memory.
class Spool {
  public:
    explicit Spool(const std::string& folder) : folder_(folder) {}
    ~Spool() {
        if (fd_ >= 0) ::close(fd_);
    }
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    /// Where new bytes are appended; settle() after each few.
    std::string& tail() { return buffer_; }
    void settle() {
        if (buffer_.size() >= kSpill) spill();
    }
    std::uint64_t size() const { return spilled_ + buffer_.size(); }
    bool failed() const { return failed_; }

    /// Appends the `n` bytes from `at` on to `out`.
    bool read(std::uint64_t at, std::size_t n, std::string& out) const {
        const std::size_t start = out.size();
        out.resize(start + n);
        char* p = out.data() + start;
        while (n > 0 && at < spilled_) {
            const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(n, spilled_ - at));
            const ssize_t got = ::pread(fd_, p, part, static_cast<off_t>(at));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            p += got;
            at += static_cast<std::uint64_t>(got);
            n -= static_cast<std::size_t>(got);
        }
        if (n == 0) return true;
        if (at - spilled_ + n > buffer_.size()) return false;
        std::memcpy(p, buffer_.data() + (at - spilled_), n);
        return true;
    }

  private:
    static constexpr std::size_t kSpill = 256 * 1024;

    void spill() {
        if (failed_ || in_memory_) return;
        if (fd_ < 0) {
            const auto open_in = [this](const std::string& folder) {
                if (!folder.empty())
                    fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
            };
            open_in(folder_);
            if (fd_ < 0) open_in(private_temp_folder());
            if (fd_ < 0) {
                in_memory_ = true;
                return;
            }
        }
        std::size_t done = 0;
        while (done < buffer_.size()) {
            const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failed_ = true;
                return;
            }
            done += static_cast<std::size_t>(n);
        }
        spilled_ += buffer_.size();
        buffer_.clear();
    }

    const std::string& folder_;
    std::string buffer_;
    int fd_ = -1;
    std::uint64_t spilled_ = 0;
    bool failed_ = false;
    bool in_memory_ = false;
};

// The length of a text as the string table holds it (see encode_string), from its header.
std::size_t encoded_length(const char* text) {
    return 3 + std::size_t{get16(text)} * ((text[2] & 1) ? 2 : 1);
}

// The texts of the string table met lately, with their indexes, found again by their hash. The
// table has a fixed size and is emptied when full: a text met again after that gets a second
// entry, which readers take like the first. Texts that repeat (kinds, days, shops, states) are
// met again long before then and stay single; a book's numbers, which never repeat, no longer
// make the table grow with the rows.
class RecentTexts {
  public:
    RecentTexts() : slots_(kSlots) { bytes_.reserve(kBytes); }

    std::optional<std::uint32_t> find(std::string_view encoded, std::uint32_t hash) const {
        for (std::size_t i = hash & (kSlots - 1);; i = (i + 1) & (kSlots - 1)) {
            const Slot& slot = slots_[i];
            if (slot.entry_plus_one == 0) return std::nullopt;
            if (slot.hash != hash) continue;
            const Entry& entry = entries_[slot.entry_plus_one - 1];
            const char* text = bytes_.data() + entry.offset;
            if (std::string_view(text, encoded_length(text)) == encoded) return entry.index;
        }
    }

    void remember(std::string_view encoded, std::uint32_t hash, std::uint32_t index) {
        if (entries_.size() >= kTexts || bytes_.size() + encoded.size() > kBytes) {
            std::fill(slots_.begin(), slots_.end(), Slot{0, 0});
            entries_.clear();
            bytes_.clear();
        }
        entries_.push_back({static_cast<std::uint32_t>(bytes_.size()), index});
        bytes_ += encoded;
        std::size_t i = hash & (kSlots - 1);
        while (slots_[i].entry_plus_one != 0) i = (i + 1) & (kSlots - 1);
        slots_[i] = {hash, static_cast<std::uint32_t>(entries_.size())};
    }

  private:
    // At most a quarter of the slots in use, so that a search ends soon, and few enough that the
    // table stays in the processor's caches: every text cell looks here.
    static constexpr std::size_t kSlots = std::size_t{1} << 16;
    static constexpr std::size_t kTexts = kSlots / 4;
    static constexpr std::size_t kBytes = 1024 * 1024;
    struct Slot {
        std::uint32_t hash;
        std::uint32_t entry_plus_one;  // 0: free
    };
    struct Entry {
        std::uint32_t offset;  // in bytes_
        std::uint32_t index;   // in the string table
    };
    std::vector<Slot> slots_;
    std::vector<Entry> entries_;
    std::string bytes_;
};

}  // namespace

struct WorkbookWriter::Impl {
    std::vector<std::string> header;
    CellFormat header_format;
    std::string spool_folder;

    // The shared string table, its texts encoded one after the other.
    Spool strings{spool_folder};
    std::uint64_t string_count = 0;
    RecentTexts recent;
    std::uint64_t string_cells = 0;
    std::string encoded;  // scratch

    // The cell records of every sheet, one after the other.
    struct Sheet {
        std::uint64_t begin = 0, end = 0;
        std::uint32_t rows = 0;
        std::uint16_t columns = 0;
    };
    std::vector<Sheet> sheets;
    Spool cells{spool_folder};

    bool row_open = false;
    int column = 0;
    std::int64_t data_rows = 0;

    std::uint32_t intern(std::string_view utf8) {
        encode_string(utf8, encoded);
        const auto hash = static_cast<std::uint32_t>(std::hash<std::string_view>{}(encoded));
        if (const std::optional<std::uint32_t> found = recent.find(encoded, hash)) return *found;
        // Past the table's limit the index wraps; save() refuses such a workbook.
        const auto index = static_cast<std::uint32_t>(string_count++);
        recent.remember(encoded, hash, index);
        strings.tail() += encoded;
        strings.settle();
        return index;
    }

    void start_sheet() {
        if (!sheets.empty()) sheets.back().end = cells.size();
        sheets.push_back({cells.size(), 0, 0, 0});
        row_open = true;
        column = 0;
        for (const std::string& title : header) add_text(title, header_format);
        close_row();
    }

    void open_row() {
        if (row_open) return;
        if (sheets.back().rows >= kSheetRows) start_sheet();
        row_open = true;
        column = 0;
    }

    void close_row() {
        ++sheets.back().rows;
        row_open = false;
        cells.settle();
    }

    // A cell record: its row, column and format, then `value`; false when the column is past the
    // sheet's last.
    bool add_cell(std::uint16_t id, CellFormat format, std::string_view value = {}) {
        if (column >= kColumns) return false;
        Sheet& sheet = sheets.back();
        const std::uint16_t fields[] = {id, static_cast<std::uint16_t>(6 + value.size()),
                                        static_cast<std::uint16_t>(sheet.rows),
                                        static_cast<std::uint16_t>(column), xf_of(format)};
        char bytes[sizeof fields];
        for (std::size_t i = 0; i < std::size(fields); ++i) {
            bytes[2 * i] = static_cast<char>(fields[i] & 0xFF);
            bytes[2 * i + 1] = static_cast<char>(fields[i] >> 8);
        }
        std::string& tail = cells.tail();
        tail.append(bytes, sizeof bytes);
        tail += value;
        ++column;
        sheet.columns = std::max<std::uint16_t>(sheet.columns, static_cast<std::uint16_t>(column));
        return true;
    }

    void add_text(std::string_view utf8, CellFormat format) {
        if (column >= kColumns) return;
        const std::uint32_t index = intern(utf8);
        const char bytes[4] = {static_cast<char>(index & 0xFF), static_cast<char>(index >> 8),
                               static_cast<char>(index >> 16), static_cast<char>(index >> 24)};
        add_cell(kLabelSst, format, {bytes, sizeof bytes});
        ++string_cells;
    }

    // Strings a bucket of EXTSST covers: at most 128 buckets, each of at least 8 strings.
    std::uint32_t per_bucket() const {
        return std::max<std::uint32_t>(8, static_cast<std::uint32_t>(string_count / 128 + 1));
    }

    // Hands each text of the string table, as encoded, to `take`, in their order.
    template <typename Take>
    bool for_each_string(Take&& take) const {
        // A megabyte at a time; what is left of a text that goes on past it (at most 64 kB)
        // moves to the front, and the rest is filled up again.
        constexpr std::size_t kChunk = 1024 * 1024;
        std::string chunk;
        chunk.reserve(kChunk);
        std::size_t at = 0;      // the next text in `chunk`
        std::uint64_t next = 0;  // the spool's next byte not in `chunk`
        const std::uint64_t total = strings.size();
        auto more = [&] {
            chunk.erase(0, at);
            at = 0;
            const auto n = static_cast<std::size_t>(
                std::min<std::uint64_t>(kChunk - chunk.size(), total - next));
            if (n == 0 || !strings.read(next, n, chunk)) return false;
            next += n;
            return true;
        };
        for (;;) {
            const std::size_t left = chunk.size() - at;
            if (left == 0 && next == total) return true;
            if (left < 3 || left < encoded_length(chunk.data() + at)) {
                if (!more()) return false;
                continue;
            }
            const std::size_t length = encoded_length(chunk.data() + at);
            take(std::string_view(chunk).substr(at, length));
            at += length;
        }
    }

    // The shared string table and its CONTINUE records at the stream's position; the buckets of
    // EXTSST come out alongside.
    bool write_sst(StreamOut& out, std::vector<Bucket>& buckets) const {
        buckets.clear();
        std::string body;
        std::uint16_t id = kSst;
        put_le32(body, static_cast<std::uint32_t>(string_cells));
        put_le32(body, static_cast<std::uint32_t>(string_count));
        auto finish = [&](std::uint16_t next) {
            std::string rec;
            record(rec, id, body);
            out.write(rec);
            body.clear();
            id = next;
        };
        const std::uint32_t bucket = per_bucket();
        std::uint64_t i = 0;
        const bool read = for_each_string([&](std::string_view s) {
            const bool wide = (s[2] & 1) != 0;
            const std::string_view chars = s.substr(3);
            // The header never stands alone at a record's end: it goes with its first character
            // (both units of a surrogate pair), else into the next record.
            std::size_t first = 0;
            if (!chars.empty()) {
                first = wide ? 2 : 1;
                const std::uint16_t u = get16(chars.data());
                if (wide && u >= 0xD800 && u <= 0xDBFF && chars.size() >= 4) first = 4;
            }
            if (body.size() + 3 + first > kMaxBody) finish(kContinue);
            if (i++ % bucket == 0)
                buckets.push_back({out.position() + 4 + body.size(),
                                   static_cast<std::uint16_t>(4 + body.size())});
            body += s.substr(0, 3);
            std::size_t at = 0;
            while (at < chars.size()) {
                std::size_t take = std::min(kMaxBody - body.size(), chars.size() - at);
                if (wide) {
                    take &= ~std::size_t{1};
                    if (take > 0 && at + take < chars.size()) {
                        const std::uint16_t last = get16(chars.data() + at + take - 2);
                        if (last >= 0xD800 && last <= 0xDBFF) take -= 2;
                    }
                }
                body += chars.substr(at, take);
                at += take;
                if (at < chars.size()) {
                    // A string that goes on into the next record starts it with its flags again.
                    finish(kContinue);
                    body += static_cast<char>(wide ? 1 : 0);
                }
            }
        });
        finish(kContinue);
        return read && i == string_count;
    }

    bool copy_cells(StreamOut& out, const Sheet& sheet) const {
        std::string chunk;
        for (std::uint64_t at = sheet.begin; at < sheet.end;) {
            const auto n =
                static_cast<std::size_t>(std::min<std::uint64_t>(sheet.end - at, 1024 * 1024));
            chunk.clear();
            if (!cells.read(at, n, chunk)) return false;
            out.write(chunk);
            at += n;
        }
        return true;
    }

    std::vector<std::string> sheet_names() const {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < sheets.size(); ++i)
            names.push_back("Sheet" + std::to_string(i + 1));
        return names;
    }

    // The whole stream into `out`.
    bool write_stream(GsfOutput* sink, const std::function<void()>& now_and_then) const {
        // The sizes come first (they do not depend on the positions), then the positions.
        const std::vector<std::string> names = sheet_names();
        std::vector<std::uint32_t> positions(sheets.size());
        std::string head = workbook_head(names, positions);
        std::vector<Bucket> buckets;
        StreamOut counting(nullptr, now_and_then);
        counting.write(head);
        if (!write_sst(counting, buckets)) return false;
        std::uint64_t sheet_at = counting.position() + 4 + 2 + 8 * buckets.size() + 4;
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            if (sheet_at > 0xFFFFFFFFu) return false;
            positions[i] = static_cast<std::uint32_t>(sheet_at);
            sheet_at += kSheetFrame + (sheets[i].end - sheets[i].begin);
        }
        head = workbook_head(names, positions);

        StreamOut out(sink, now_and_then);
        out.write(head);
        if (!write_sst(out, buckets)) return false;
        std::string tail;
        std::string ext;
        put_le16(ext, per_bucket());
        for (const Bucket& b : buckets) {
            put_le32(ext, static_cast<std::uint32_t>(b.stream_position));
            put_le16(ext, b.record_offset);
            put_le16(ext, 0);
        }
        record(tail, kExtSst, ext);
        record(tail, kEof, {});
        out.write(tail);

        for (std::size_t i = 0; i < sheets.size(); ++i) {
            const Sheet& sheet = sheets[i];
            std::string frame;
            record(frame, kBof, bof(0x0010));
            std::string dims;
            put_le32(dims, 0);
            put_le32(dims, sheet.rows);
            put_le16(dims, 0);
            put_le16(dims, sheet.columns);
            put_le16(dims, 0);
            record(frame, kDimensions, dims);
            out.write(frame);
            if (!copy_cells(out, sheet)) return false;
            std::string window;
            put_le16(window, i == 0 ? 0x06B6 : 0x00B6);  // grid, headers, zeros; the first selected
            put_le16(window, 0);
            put_le16(window, 0);
            put_le32(window, 0x40);
            put_le16(window, 0);
            put_le16(window, 0);
            put_le32(window, 0);
            frame.clear();
            record(frame, kWindow2, window);
            record(frame, kEof, {});
            out.write(frame);
        }
        if (out.position() < kMinStream) out.write(std::string(kMinStream - out.position(), '\0'));
        return out.flush();
    }
};

WorkbookWriter::WorkbookWriter(std::vector<std::string> header, CellFormat header_format,
                               std::string spool_folder)
    : impl_(std::make_unique<Impl>()) {
    impl_->spool_folder = std::move(spool_folder);
    impl_->header = std::move(header);
    if (impl_->header.size() > static_cast<std::size_t>(kColumns)) impl_->header.resize(kColumns);
    impl_->header_format = header_format;
    impl_->start_sheet();
}

WorkbookWriter::~WorkbookWriter() = default;

void WorkbookWriter::text(std::string_view utf8, CellFormat format) {
    impl_->open_row();
    impl_->add_text(utf8, format);
}

void WorkbookWriter::number(double value, CellFormat format) {
    impl_->open_row();
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(bits >> (8 * i));
    impl_->add_cell(kNumber, format, {bytes, sizeof bytes});
}

void WorkbookWriter::blank(CellFormat format) {
    impl_->open_row();
    impl_->add_cell(kBlank, format);
}

void WorkbookWriter::end_row() {
    impl_->open_row();
    impl_->close_row();
    ++impl_->data_rows;
}

std::int64_t WorkbookWriter::rows() const {
    return impl_->data_rows;
}

bool WorkbookWriter::save(const std::string& path, const std::function<void()>& now_and_then) {
    Impl& w = *impl_;
    if (w.row_open) end_row();
    w.sheets.back().end = w.cells.size();
    if (w.cells.failed() || w.strings.failed() || w.string_count > 0xFFFFFFFFu) return false;

    const std::size_t slash = path.rfind('/');
    const std::string folder = folder_of(path);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return false;
    // O_EXCL under a fresh name: nothing that exists is opened or followed.
    std::string temporary = join_path(folder, "." + name + ".XXXXXX");
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }

    bool ok = false;
    const Gsf* f = gsf_library();
    GsfOutput* sink = f ? f->gsf_output_stdio_new_FILE(temporary.c_str(), file, TRUE) : nullptr;
    if (sink) {
        GsfOutfile* container = f->gsf_outfile_msole_new(sink);
        if (container) {
            GsfOutput* stream = f->gsf_outfile_new_child(container, "Workbook", FALSE);
            if (stream) {
                // The file is sent on its way to the disk as it grows, so that the forced write
                // at the end finds little left to do.
                const std::function<void()> on_the_way = [&] {
                    if (std::fflush(file) == 0) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
                    if (now_and_then) now_and_then();
                };
                ok = w.write_stream(stream, on_the_way);
                ok = f->gsf_output_close(stream) && ok;
                g_object_unref(stream);
            }
            // GSF_OUTPUT(container), the checked cast, with the type of the opened library.
            auto* output = reinterpret_cast<GsfOutput*>(g_type_check_instance_cast(
                reinterpret_cast<GTypeInstance*>(container), f->gsf_output_get_type()));
            ok = f->gsf_output_close(output) && ok;
            g_object_unref(container);
        }
        // The container closes its sink itself once it is whole.
        if (!f->gsf_output_is_closed(sink)) ok = f->gsf_output_close(sink) && ok;
        g_object_unref(sink);
    }
    // Putting the file on the disk takes a while for a large workbook: the windows go on
    // meanwhile.
    const auto finish = [&] {
        ok = ok && std::fflush(file) == 0 && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
        ok = std::fclose(file) == 0 && ok;
        ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
        if (!ok) {
            ::unlink(temporary.c_str());
            return;
        }
        const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder_fd >= 0) {
            ::fsync(folder_fd);
            ::close(folder_fd);
        }
    };
    Runtime* rt = installed_runtime();
    if (rt && rt->on_ui_thread())
        rt->run_off_ui(finish);
    else
        finish();
    return ok;
}

}  // namespace corvanta
