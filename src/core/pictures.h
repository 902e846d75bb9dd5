// The pasted-picture store: one file per pasted picture in the "images" folder of the data
// folder. Notes refer to a picture only by its bare file name (the picture name); the page gets
// its bytes back as a data address and can have the file copied elsewhere. Pictures are never
// deleted by the host.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "result.h"

namespace frostpad {

inline constexpr std::string_view kEmptyPictureMessage = "图片数据为空";
inline constexpr std::string_view kInvalidPictureNameMessage = "图片标记无效";
inline constexpr std::string_view kMissingPictureMessage = "图片文件不存在";
inline constexpr std::string_view kInvalidTargetPathMessage = "保存路径无效";
// A pipe, device or socket under a picture's name: reading one could wait or run forever.
inline constexpr std::string_view kNotAPictureFileMessage = "图片不是普通文件";

// The data folder (ensure_data_folder) joined with "images", created when missing, on every call.
Result<std::string> ensure_images_folder(const std::string& user_data_dir);

// The extension a new picture is stored under: jpg, webp, gif or bmp when the page said so
// (after trimming and lower-casing ASCII; "jpeg" counts as jpg), png for anything else.
std::string_view stored_extension(std::optional<std::string_view> extension);

// The process id in the name of a temporary picture file (".img-<pid>-<n>.part", both numbers
// plain decimal digits), or std::nullopt for any other name.
std::optional<pid_t> temporary_picture_owner(std::string_view name);

// Deletes, from the picture folder of `data_folder` (ensure_data_folder), the temporary picture
// files of processes that are no longer running: a crash between writing one and naming it
// leaves it behind. Nothing else is touched, nor is the folder created. Best effort.
void remove_stale_picture_temporaries(const std::string& data_folder);

// The MIME type of a stored picture, from the extension of its name; image/png when unknown.
std::string_view picture_type(std::string_view picture_name);

// The trimmed name when it is a bare file name (no slash or backslash, no drive prefix, not "."
// or ".."), else kInvalidPictureNameMessage.
Result<std::string> check_picture_name(std::string_view filename);

// "img-" + UTC "%Y%m%d-%H%M%S-" + nine-digit nanoseconds + "." + extension.
std::string picture_name_at(int64_t unix_seconds, uint32_t nanoseconds, std::string_view extension);

// RFC 4648 base64, standard alphabet, padded; appended to `out`.
void append_base64(std::string& out, std::span<const uint8_t> bytes);

// "data:<type>;base64,<the whole of bytes>".
std::string data_address(std::string_view type, std::span<const uint8_t> bytes);

// Asks the system for huge pages under the whole 2 MB pages of a large fresh buffer: faulting in
// megabytes of new memory 4 KB at a time can cost more than the work done in it. Only a hint.
void advise_huge_pages(void* data, size_t size);

struct PictureTime {
    int64_t unix_seconds = 0;
    uint32_t nanoseconds = 0;
};
PictureTime picture_clock_now();

// Writes a new picture and returns its name. The name follows the naming rule for `now`; when a
// file of that name exists already (two saves in one clock tick), the stamp moves on by one
// nanosecond until the name is free, so an existing picture is never replaced. The bytes go to a
// hidden temporary file first and get their name only once written in full: a failed write
// leaves no picture file behind.
Result<std::string> save_pasted_image(const std::string& user_data_dir,
                                      std::span<const uint8_t> bytes,
                                      std::optional<std::string_view> extension,
                                      PictureTime now = picture_clock_now());

// The picture's data address, appended to `out` (which a failure leaves as it was): the command
// writes its answer around it without copying megabytes of text again.
Status append_pasted_image_address(std::string& out, const std::string& user_data_dir,
                                   std::string_view filename);

// The full path of the picture file (the data folder, "images" and the name).
Result<std::string> resolve_pasted_image_path(const std::string& user_data_dir,
                                              std::string_view filename);

// Copies the picture to `target_path` (trimmed, relative to the working folder), creating the
// target's missing folders and replacing a file there.
Status export_pasted_image(const std::string& user_data_dir, std::string_view filename,
                           std::string_view target_path);

}  // namespace frostpad
