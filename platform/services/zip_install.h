#pragma once
// Installs the files of a zip package over a folder so that no crash can leave a mix: every entry
// is checked and unpacked into a staging folder inside the folder first, the files it replaces are
// kept there, a record of the install is written, and then each file takes its place by one
// rename. An install cut short is finished, or undone, by finish_interrupted_install, which both
// programs call as they start.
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
/// encrypted entry, a wrong CRC or size, and a name whose way into the folder passes a link or a
/// file, that would put a file over a folder, or that is one of the install's own (".update-...").
/// Names are UTF-8 when flagged or valid, else GBK. A file's mode is the entry's Unix mode less
/// set-id, sticky and group/other write bits; else the replaced file's; else 0644. An install cut
/// short before is finished or undone first.
bool install_zip(const ZipInstall& install);

/// What a start found of an earlier install.
enum class InstallRecovery {
    None,        // no install was cut short
    Finished,    // one was, and is now whole
    RolledBack,  // one was, and the old files are back
    Failed,      // one was, and neither could be done (its record stays; nothing else touched)
};

/// Finishes an install of `folder` that was cut short (power lost, the process killed) when every
/// new file is there whole, and undoes it otherwise; then removes what installs left behind.
/// Waits while another process installs. The folder holds one whole version afterwards.
InstallRecovery finish_interrupted_install(const std::string& folder);

}  // namespace corvanta
