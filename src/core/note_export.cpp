/*
 * Writes notes as new files into a chosen folder and copies their pictures beside them. Arguments
 * are checked first, then the folder is made, the notes are written and the pictures copied, and
 * the first failure ends the run. Notes finished before a failure stay on disk, so repeating the
 * same export into that folder stops at the first of them.
 */
#include "note_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "pictures.h"

namespace frostpad {

namespace fs = std::filesystem;

namespace {

bool is_export_name(const std::string& name) {
    // The equality refuses a name that check_picture_name would trim, so " a.md" fails instead of
    // being written under another name. The length test refuses a bare ".md".
    auto checked = check_picture_name(name);
    return checked && *checked == name && name.size() > 3 && name.ends_with(".md") &&
           name.find('\0') == std::string::npos;
}

// Writes a new file whole; one that exists stays as it was.
Status write_new_file(const fs::path& path, std::string_view text) {
    // O_EXCL makes the existence test and the creation one step, so a file that appears in between
    // is not overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int error_number = errno;
        return make_error(path.filename().string() + ": " + errno_error(error_number).message);
    }
    size_t written = 0;
    // A write may take only part of the text, so each pass resumes at `written`. Empty text skips
    // the loop and leaves an empty file.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Saved before close and unlink, which may change errno. Removing the path is right
            // here because O_EXCL proved that this call created it.
            const int error_number = errno;
            ::close(fd);
            ::unlink(path.c_str());
            return make_error(path.filename().string() + ": " + errno_error(error_number).message);
        }
        written += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) return errno_error(errno);
    return ok_status();
}

}  // namespace

Status write_exported_notes(const std::string& folder, const std::vector<ExportFile>& files,
                            const std::string& data_folder,
                            const std::vector<std::string>& pictures) {
    const fs::path target(folder);
    if (folder.empty() || !target.is_absolute() || folder.find('\0') != std::string::npos) {
        return make_error(std::string(kInvalidExportFolderMessage));
    }
    for (const ExportFile& file : files) {
        if (!is_export_name(file.name)) return make_error(std::string(kInvalidExportNameMessage));
    }
    for (const std::string& picture : pictures) {
        auto checked = check_picture_name(picture);
        if (!checked || *checked != picture) {
            return make_error(std::string(kInvalidPictureNameMessage));
        }
    }
    std::error_code error;
    fs::create_directories(target, error);
    if (error) return make_error(folder + ": " + error.message());
    for (const ExportFile& file : files) {
        if (Status written = write_new_file(target / file.name, file.text); !written) {
            return written;
        }
    }
    if (pictures.empty()) return ok_status();
    const fs::path images = target / "images";
    fs::create_directories(images, error);
    if (error) return make_error(images.string() + ": " + error.message());
    const fs::path source = fs::path(data_folder) / "images";
    for (const std::string& picture : pictures) {
        if (!fs::is_regular_file(source / picture, error)) continue;
        // Unlike a note, a picture already in the target folder is kept and is no error.
        fs::copy_file(source / picture, images / picture, fs::copy_options::skip_existing, error);
        if (error) return make_error(picture + ": " + error.message());
    }
    return ok_status();
}

}  // namespace frostpad
