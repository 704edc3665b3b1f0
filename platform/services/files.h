#pragma once
// Files, folders and the program's own file.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta {

/// The folder of the running program file (no trailing "/").
std::string executable_folder();

/// The running program file's path.
std::string executable_path();

/// `folder` + "/" + `name`.
std::string join_path(std::string_view folder, std::string_view name);

/// The folder that holds `path`: "." for a bare name, "/" for one at the root.
std::string folder_of(const std::string& path);

/// Whether `path` names a regular file (a symbolic link to one counts).
bool file_exists(const std::string& path);

/// Whole file as bytes; nothing when it cannot be read.
std::optional<std::string> read_whole_file(const std::string& path);

/// Writes through a temporary file in the same folder and a rename; false on failure (old file
/// kept). The new file gets exactly `mode`; a symbolic link at `path` is replaced, never followed.
bool replace_file(const std::string& path, std::string_view bytes, int mode = 0644);

/// replace_file, with the last word to `still_wanted`: asked once the new file is written whole,
/// right before the rename, which happens only when it says yes (the old file then stays).
bool replace_file_if(const std::string& path, std::string_view bytes, int mode,
                     const std::function<bool()>& still_wanted);

/// The FileVersion text embedded in a program file at build time ("4.1.0.0"); empty when the file
/// holds no version marker or cannot be read. Reads the file, never runs it.
std::string read_file_version(const std::string& program_file);

/// The FileVersion this program was built with (the marker compiled into it).
std::string_view own_file_version();

/// The user's home folder ($HOME, else the password database's entry); empty when unknown.
std::string home_folder();

/// A private per-user folder for temporary files (0700, created when missing, never a symbolic
/// link): $XDG_RUNTIME_DIR/corvanta, else ~/.cache/corvanta/tmp. Empty when neither can be made
/// safe.
std::string private_temp_folder();

/// Makes the folder `path` and any missing folder above it (`mode` for those made); true when it is
/// a folder now.
bool make_folders(const std::string& path, int mode = 0755);

/// Makes `path` a folder only this user can enter: created 0700 when missing, an existing one of
/// ours narrowed to 0700. False when it is a symbolic link, not a folder, or someone else's.
bool make_private_folder(const std::string& path);

}  // namespace corvanta
