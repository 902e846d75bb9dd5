// Notes exported as plain files: the page writes each note's Markdown, the host puts the files
// and the pictures they link to into the folder the user picked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace frostpad {

inline constexpr std::string_view kInvalidExportNameMessage = "导出文件名无效";
inline constexpr std::string_view kInvalidExportFolderMessage = "导出位置无效";

struct ExportFile {
    std::string name;  // a bare file name ending in ".md"
    std::string text;
};

// Writes `files` into `folder` (an absolute path, made with its parents when missing) and
// copies the pictures named, from the data folder's images, into its "images" folder. A file
// of the same name already there is never replaced: the export fails, naming it. Pictures the
// data folder does not have are skipped. Every name is checked before anything is written.
Status write_exported_notes(const std::string& folder, const std::vector<ExportFile>& files,
                            const std::string& data_folder,
                            const std::vector<std::string>& pictures);

}  // namespace frostpad
