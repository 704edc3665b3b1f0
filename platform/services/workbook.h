#pragma once
// Excel 97-2003 workbooks (.xls), written row by row: BIFF8 records in the "Workbook" stream of an
// OLE2 compound file. Texts go to the shared string table, which comes before the sheets, so
// every sheet is laid out once the last row is in: the cells and the table wait in spools (a
// quarter of a megabyte of memory each, then unnamed files) until then. A text met again is
// stored once, unless the look-up of recent texts (16,384 of them) was emptied in between. The
// memory a workbook takes does not grow with its rows.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {

/// How a cell shows its value.
enum class CellFormat {
    General,  // the sheet's default
    Text,     // "@": shown as written, and what is typed into it later stays text
};

class WorkbookWriter {
  public:
    /// The most rows one sheet holds, its header included. The row after that starts the next
    /// sheet ("Sheet2", "Sheet3", ...), which begins with the header again.
    static constexpr std::int64_t kSheetRows = 65536;
    /// The most characters (UTF-16 units) a cell holds; a longer text is cut there, never inside a
    /// surrogate pair.
    static constexpr std::size_t kCellCharacters = 32767;
    /// The most columns a sheet has; cells beyond are dropped.
    static constexpr int kColumns = 256;

    /// A workbook whose every sheet begins with `header`, one text cell per title in
    /// `header_format`. Its rows wait in unnamed files in `spool_folder` (best the folder it will
    /// be saved in), else in the user's private temporary folder.
    WorkbookWriter(std::vector<std::string> header, CellFormat header_format,
                   std::string spool_folder = {});
    ~WorkbookWriter();
    WorkbookWriter(const WorkbookWriter&) = delete;
    WorkbookWriter& operator=(const WorkbookWriter&) = delete;

    /// The next cell of the row under way: a text (UTF-8; invalid bytes become U+FFFD), a number,
    /// or no value but the format.
    void text(std::string_view utf8, CellFormat format);
    void number(double value, CellFormat format);
    void blank(CellFormat format);
    /// Ends the row under way (an empty row too).
    void end_row();

    /// Rows ended so far, headers not counted.
    std::int64_t rows() const;

    /// Writes the workbook to `path`: into a temporary file of its own in the same folder, renamed
    /// over `path` once it is whole and on disk. A symbolic link at `path` is replaced, never
    /// followed. False when anything failed; whatever was at `path` then stays as it was.
    /// `now_and_then` runs every few hundred kilobytes written.
    bool save(const std::string& path, const std::function<void()>& now_and_then = {});

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace corvanta
