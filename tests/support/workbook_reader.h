#pragma once
// Workbooks as an independent reader sees them: read_workbook.py (xlrd, run by the system's
// /usr/bin/python3, which sees Debian's python3-xlrd whatever python3 comes first on PATH).
// The test target defines CORVANTA_READ_WORKBOOK as the script's path.
#include <cstdio>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace corvanta::test {

struct ReadCell {
    std::string kind;    // "text", "number", "blank", ...
    std::string format;  // the number format: "General", "@", ...
    std::string value;   // a text as it is, a number as Python writes it ("1.0")
};

struct ReadSheet {
    std::string name;
    int rows = 0, columns = 0;
    std::map<std::pair<int, int>, ReadCell> cells;  // by row and column, from 0

    const ReadCell& at(int row, int column) const {
        const auto found = cells.find({row, column});
        if (found == cells.end())
            throw std::out_of_range("no cell " + std::to_string(row) + "," +
                                    std::to_string(column));
        return found->second;
    }
    /// The texts of one row, cell by cell ("" for a cell that is not text).
    std::vector<std::string> row_texts(int row) const {
        std::vector<std::string> texts;
        for (const auto& [where, cell] : cells)
            if (where.first == row) texts.push_back(cell.kind == "text" ? cell.value : "");
        return texts;
    }
};

struct ReadWorkbook {
    std::string path;
    std::string error;  // what the reader could not take; empty when it read the file
    long long stream = 0, sst_total = 0, sst_unique = 0, max_body = 0, continues = 0;
    std::vector<ReadSheet> sheets;
};

inline std::string unhex(const std::string& hex) {
    if (hex == "-") return {};
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

/// Reads each file; `rows` >= 0 limits the cells to the first and last `rows` rows of a sheet.
inline std::vector<ReadWorkbook> read_workbooks(const std::vector<std::string>& paths,
                                                int rows = -1) {
    std::string command = "/usr/bin/python3 '" CORVANTA_READ_WORKBOOK "'";
    if (rows >= 0) command += " --rows " + std::to_string(rows);
    for (const std::string& p : paths) command += " '" + p + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run the workbook reader");
    std::string output;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    if (::pclose(pipe) != 0) throw std::runtime_error("the workbook reader failed:\n" + output);

    std::vector<ReadWorkbook> books;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string what;
        in >> what;
        if (what == "file") {
            books.emplace_back();
            in >> books.back().path;
        } else if (what == "error") {
            std::string message;
            in >> message;
            books.back().error = unhex(message);
        } else if (what == "stream") {
            ReadWorkbook& b = books.back();
            std::string label;
            in >> b.stream >> label >> b.sst_total >> label >> b.sst_unique >> label >>
                b.max_body >> label >> b.continues;
        } else if (what == "sheet") {
            ReadSheet sheet;
            int index;
            std::string name;
            in >> index >> name >> sheet.rows >> sheet.columns;
            sheet.name = unhex(name);
            books.back().sheets.push_back(std::move(sheet));
        } else if (what == "cell") {
            int sheet, row, column;
            ReadCell cell;
            std::string format, value;
            in >> sheet >> row >> column >> cell.kind >> format >> value;
            cell.format = unhex(format);
            cell.value = cell.kind == "text" ? unhex(value) : value;
            books.back().sheets[sheet].cells[{row, column}] = std::move(cell);
        }
    }
    return books;
}

inline ReadWorkbook read_workbook(const std::string& path, int rows = -1) {
    return read_workbooks({path}, rows).at(0);
}

}  // namespace corvanta::test
