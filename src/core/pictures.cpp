#include "pictures.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "db.h"
#include "unicode_trim.h"

namespace frostpad {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kImagesFolderName = "images";
// How many later nanoseconds a new picture may move to when its name is taken.
constexpr uint32_t kMaxNameAttempts = 1000;

std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// The picture formats the store knows: the extension a picture is stored under and its type.
struct PictureFormat {
    std::string_view stored;
    std::string_view type;
};
constexpr PictureFormat kPng{"png", "image/png"};
constexpr PictureFormat kJpeg{"jpg", "image/jpeg"};
constexpr std::pair<std::string_view, PictureFormat> kFormats[] = {
    {"jpg", kJpeg},
    {"jpeg", kJpeg},
    {"webp", {"webp", "image/webp"}},
    {"gif", {"gif", "image/gif"}},
    {"bmp", {"bmp", "image/bmp"}},
};

// The format an extension names (trimmed, ASCII case ignored); png for anything unknown.
PictureFormat picture_format(std::string_view extension) {
    const std::string normalised = ascii_lower(trim_unicode_space(extension));
    for (const auto& [name, format] : kFormats) {
        if (normalised == name) return format;
    }
    return kPng;
}

// A path with a NUL in it names nothing: the system calls would see only the text before it.
bool has_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

// Whether the system reports anything (file, folder, the target of a symbolic link) at `path`.
bool exists_at(const std::string& path) {
    struct stat info;
    return !has_nul(path) && ::stat(path.c_str(), &info) == 0;
}

// Writes all of `bytes`, however the system splits the writes.
bool write_all(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// An open file descriptor, closed whichever way its scope ends.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads the whole file at `path` and appends it to `out` as base64, a piece at a time: the
// picture is never held in memory as bytes, only as its encoding. On failure (a thrown one
// too) `out` is as before.
Status append_file_base64(std::string& out, const std::string& path) {
    // Not blocking: opening a pipe for reading would wait for a writer. Regular files read the
    // same either way, and a folder is left to fail its read with the system's message.
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) return errno_error(errno);
    struct stat info;
    if (::fstat(fd.get(), &info) != 0) return errno_error(errno);
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        return make_error(std::string(kNotAPictureFileMessage));
    }
    const size_t old_size = out.size();
    try {
        if (info.st_size > 0) {
            // One more for the character the caller may close the text with (a JSON quote).
            out.reserve(old_size + (static_cast<size_t>(info.st_size) + 2) / 3 * 4 + 1);
            advise_huge_pages(out.data() + old_size, out.capacity() - old_size);
        }
        // A multiple of three, so that only the last piece can need padding.
        std::vector<uint8_t> piece(size_t{3} * 64 * 1024);
        for (;;) {
            size_t filled = 0;
            while (filled < piece.size()) {
                const ssize_t n = ::read(fd.get(), piece.data() + filled, piece.size() - filled);
                if (n < 0) {
                    if (errno == EINTR) continue;
                    const int error = errno;
                    out.resize(old_size);
                    return errno_error(error);
                }
                if (n == 0) break;
                filled += static_cast<size_t>(n);
            }
            append_base64(out, std::span<const uint8_t>(piece.data(), filled));
            if (filled < piece.size()) break;
        }
    } catch (...) {
        out.resize(old_size);
        throw;
    }
    return ok_status();
}

// Name check, folder, existence: the first three steps of every command that reads a picture.
struct PictureFile {
    std::string name;
    std::string path;
};

Result<PictureFile> existing_picture(const std::string& user_data_dir, std::string_view filename) {
    auto name = check_picture_name(filename);
    if (!name) return make_error(name.error());
    auto folder = ensure_images_folder(user_data_dir);
    if (!folder) return make_error(folder.error());
    std::string path = (fs::path(*folder) / *name).string();
    if (!exists_at(path)) return make_error(std::string(kMissingPictureMessage));
    return PictureFile{std::move(*name), std::move(path)};
}

// The hidden file a new picture is written to before it gets its name:
// ".img-<process id>-<counter>.part".
constexpr std::string_view kTemporaryPrefix = ".img-";
constexpr std::string_view kTemporarySuffix = ".part";

Result<std::pair<int, std::string>> create_temporary(const std::string& folder) {
    static std::atomic<uint64_t> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path =
            folder + "/" + std::string(kTemporaryPrefix) + std::to_string(::getpid()) + "-" +
            std::to_string(counter.fetch_add(1)) + std::string(kTemporarySuffix);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return std::pair<int, std::string>(fd, path);
        if (errno != EEXIST) return errno_error(errno);
    }
    return errno_error(EEXIST);
}

// Gives the written temporary file the name `path` unless something is there already.
// 0 on success, else the errno (EEXIST: the name is taken).
int link_without_replacing(const std::string& temporary, const std::string& path) {
    if (::link(temporary.c_str(), path.c_str()) == 0) {
        ::unlink(temporary.c_str());
        return 0;
    }
    const int error = errno;
    if (error != EPERM && error != ENOTSUP && error != ENOSYS) return error;
    // File systems without hard links: an atomic rename that refuses to replace.
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    return errno;
}

void sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

Result<std::string> ensure_images_folder(const std::string& user_data_dir) {
    auto data_folder = ensure_data_folder(user_data_dir);
    if (!data_folder) return data_folder;
    const fs::path folder = fs::path(*data_folder) / kImagesFolderName;
    std::error_code ec;
    fs::create_directory(folder, ec);
    if (ec) return make_error(ec.message());
    // A file of that name makes create_directory fail on some library versions only.
    if (!fs::is_directory(folder, ec)) {
        return make_error(ec ? ec.message() : errno_error(ENOTDIR).message);
    }
    return folder.string();
}

std::optional<pid_t> temporary_picture_owner(std::string_view name) {
    if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) {
        return std::nullopt;
    }
    name.remove_prefix(kTemporaryPrefix.size());
    name.remove_suffix(kTemporarySuffix.size());
    const size_t dash = name.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    // Numbers as std::to_string writes them: digits only, no leading zero.
    const auto is_number = [](std::string_view text) {
        return !text.empty() && (text.size() == 1 || text[0] != '0') &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const std::string_view pid_text = name.substr(0, dash);
    if (!is_number(pid_text) || !is_number(name.substr(dash + 1))) return std::nullopt;
    pid_t pid = 0;
    const auto [end, error] =
        std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
    if (error != std::errc() || pid <= 0) return std::nullopt;
    return pid;
}

void remove_stale_picture_temporaries(const std::string& data_folder) {
    const fs::path folder = fs::path(data_folder) / kImagesFolderName;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto owner = temporary_picture_owner(it->path().filename().string());
        if (!owner) continue;
        std::error_code type_ec;
        if (it->symlink_status(type_ec).type() != fs::file_type::regular) continue;
        // EPERM: running, under another user.
        if (::kill(*owner, 0) == 0 || errno != ESRCH) continue;
        ::unlink(it->path().c_str());
    }
}

void advise_huge_pages(void* data, size_t size) {
    constexpr uintptr_t kHuge = uintptr_t{2} * 1024 * 1024;
    const auto address = reinterpret_cast<uintptr_t>(data);
    const auto begin = (address + kHuge - 1) & ~(kHuge - 1);
    const auto end = (address + size) & ~(kHuge - 1);
    // The aligned start as an offset into data, so the pointer stays data's.
    if (end > begin)
        ::madvise(static_cast<char*>(data) + (begin - address), end - begin, MADV_HUGEPAGE);
}

std::string_view stored_extension(std::optional<std::string_view> extension) {
    return picture_format(extension.value_or("")).stored;
}

std::string_view picture_type(std::string_view picture_name) {
    const size_t point = picture_name.rfind('.');
    if (point == std::string_view::npos || point == 0) return kPng.type;
    return picture_format(picture_name.substr(point + 1)).type;
}

Result<std::string> check_picture_name(std::string_view filename) {
    const std::string_view name = trim_unicode_space(filename);
    const bool has_separator = name.find_first_of("/\\") != std::string_view::npos;
    // A drive letter and a colon would make it a path on Windows: refused everywhere, so that
    // notes mean the same on every system.
    const bool has_drive =
        name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'));
    if (name.empty() || has_separator || has_drive || name == "." || name == "..") {
        return make_error(std::string(kInvalidPictureNameMessage));
    }
    return std::string(name);
}

std::string picture_name_at(int64_t unix_seconds, uint32_t nanoseconds,
                            std::string_view extension) {
    unix_seconds += nanoseconds / 1000000000;
    nanoseconds %= 1000000000;
    const auto seconds = static_cast<time_t>(unix_seconds);
    struct tm utc {};
    gmtime_r(&seconds, &utc);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "img-%04d%02d%02d-%02d%02d%02d-%09u.", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, nanoseconds);
    std::string name = stamp;
    name.append(extension);
    return name;
}

namespace {

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every 12-bit value as its two base64 characters: three bytes are two look-ups.
struct PairTable {
    std::array<char, size_t{4096} * 2> chars{};
    constexpr PairTable() {
        for (size_t v = 0; v < 4096; ++v) {
            chars[2 * v] = kBase64Alphabet[v >> 6];
            chars[2 * v + 1] = kBase64Alphabet[v & 63];
        }
    }
};
constexpr PairTable kPairs;

}  // namespace

void append_base64(std::string& out, std::span<const uint8_t> bytes) {
    const size_t old_size = out.size();
    out.resize(old_size + (bytes.size() + 2) / 3 * 4);
    char* p = out.data() + old_size;
    const uint8_t* in = bytes.data();
    const size_t whole = bytes.size() / 3 * 3;
    for (size_t i = 0; i < whole; i += 3) {
        const uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
        std::memcpy(p, &kPairs.chars[size_t{2} * (v >> 12)], 2);
        std::memcpy(p + 2, &kPairs.chars[size_t{2} * (v & 0xFFF)], 2);
        p += 4;
    }
    const size_t rest = bytes.size() - whole;
    if (rest > 0) {
        const uint32_t v =
            (uint32_t{in[whole]} << 16) | (rest == 2 ? uint32_t{in[whole + 1]} << 8 : 0);
        p[0] = kBase64Alphabet[v >> 18];
        p[1] = kBase64Alphabet[(v >> 12) & 63];
        p[2] = rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
        p[3] = '=';
    }
}

std::string data_address(std::string_view type, std::span<const uint8_t> bytes) {
    std::string address;
    address.reserve(5 + type.size() + 8 + (bytes.size() + 2) / 3 * 4);
    address.append("data:");
    address.append(type);
    address.append(";base64,");
    append_base64(address, bytes);
    return address;
}

PictureTime picture_clock_now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return {static_cast<int64_t>(now.tv_sec), static_cast<uint32_t>(now.tv_nsec)};
}

Result<std::string> save_pasted_image(const std::string& user_data_dir,
                                      std::span<const uint8_t> bytes,
                                      std::optional<std::string_view> extension, PictureTime now) {
    if (bytes.empty()) return make_error(std::string(kEmptyPictureMessage));
    auto folder = ensure_images_folder(user_data_dir);
    if (!folder) return folder;
    const std::string_view stored = stored_extension(extension);

    auto temporary = create_temporary(*folder);
    if (!temporary) return make_error(temporary.error());
    const int fd = temporary->first;
    const std::string& temporary_path = temporary->second;
    // Synced before it is named, so a crash cannot leave a named picture with missing bytes.
    if (!write_all(fd, bytes) || ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary_path.c_str());
        return errno_error(error);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary_path.c_str());
        return errno_error(error);
    }

    for (uint32_t attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        std::string name = picture_name_at(now.unix_seconds, now.nanoseconds + attempt, stored);
        const int error = link_without_replacing(temporary_path, *folder + "/" + name);
        if (error == 0) {
            sync_folder(*folder);
            return name;
        }
        if (error != EEXIST) {
            ::unlink(temporary_path.c_str());
            return errno_error(error);
        }
    }
    ::unlink(temporary_path.c_str());
    return errno_error(EEXIST);
}

Status append_pasted_image_address(std::string& out, const std::string& user_data_dir,
                                   std::string_view filename) {
    auto picture = existing_picture(user_data_dir, filename);
    if (!picture) return make_error(picture.error());
    const size_t old_size = out.size();
    out.append("data:");
    out.append(picture_type(picture->name));
    out.append(";base64,");
    Status encoded = append_file_base64(out, picture->path);
    if (!encoded) out.resize(old_size);
    return encoded;
}

Result<std::string> resolve_pasted_image_path(const std::string& user_data_dir,
                                              std::string_view filename) {
    auto picture = existing_picture(user_data_dir, filename);
    if (!picture) return make_error(picture.error());
    std::error_code ec;
    fs::path full = fs::absolute(picture->path, ec);
    if (ec) full = picture->path;
    return full.string();
}

Status export_pasted_image(const std::string& user_data_dir, std::string_view filename,
                           std::string_view target_path) {
    auto picture = existing_picture(user_data_dir, filename);
    if (!picture) return make_error(picture.error());
    const std::string_view target_text = trim_unicode_space(target_path);
    if (target_text.empty()) return make_error(std::string(kInvalidTargetPathMessage));
    if (has_nul(target_text)) return errno_error(EINVAL);
    const fs::path target(target_text);
    std::error_code ec;
    if (const fs::path parent = target.parent_path(); !parent.empty()) {
        fs::create_directories(parent, ec);
        if (ec) return make_error(ec.message());
    }
    fs::copy_file(picture->path, target, fs::copy_options::overwrite_existing, ec);
    if (ec) return make_error(ec.message());
    return ok_status();
}

}  // namespace frostpad
