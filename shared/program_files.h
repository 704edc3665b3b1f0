#pragma once
// The program's own files in the program folder.
#include <string>

namespace corvanta {

/// program folder + "/" + `name`.
std::string program_path(const std::string& name);

/// "config_p.ini", whichever spelling of its name the program folder holds (the program has always
/// spelt it both ways; on a case-sensitive file system only one of them may exist).
std::string options_file_path();

/// The section of "config_p.ini" that holds the shop's options.
inline constexpr const char* kOptionsSection = "程序配置";

/// The key of that section that keeps the printer choice: an index into the list of print queues.
inline constexpr const char* kPrinterChoiceKey = "打印机器选择项";

}  // namespace corvanta
