#pragma once
// Installs the files of a zip package over a folder, all or nothing: every entry is checked and
// unpacked into a private staging folder first, then renamed into place; when a rename fails the
// files replaced so far are put back.
#include <functional>
#include <string>
#include <vector>

namespace corvanta {

struct ZipInstall {
    std::string archive;
    std::string folder;
    /// Files at the top of the folder that are programs: always mode 0755.
    std::vector<std::string> programs;
    /// Percent done (0 to 100), called on the installing thread.
    std::function<void(int percent)> progress;
};

/// False when the package was refused or could not be installed; the folder is then as it was.
/// Refused: an archive that cannot be read or holds no file, an entry whose name (with "\" read as
/// "/") is absolute, has a drive letter or a ".." part, a link or other special entry, an
/// encrypted entry, a wrong CRC or size, and a name whose way into the folder passes a link.
/// Names are UTF-8 when flagged or valid, else GBK. A file's mode is the entry's Unix mode less
/// set-id, sticky and group/other write bits; else the replaced file's; else 0644.
bool install_zip(const ZipInstall& install);

/// Removes staging folders an interrupted install left in `folder`.
void remove_install_leftovers(const std::string& folder);

}  // namespace corvanta
