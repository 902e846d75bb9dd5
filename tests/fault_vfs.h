// A SQLite VFS for tests that passes everything to the system's own and fails the store's writes
// or its write lock on cue, as a full disk, a failing disk or another program's lock would.
// A store opens through it with the URI "file:<path>?vfs=frostpad-faults".
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <string>

namespace frostpad::testing {

class FaultVfs {
public:
    static constexpr const char* kName = "frostpad-faults";

    // What the next writes answer: SQLITE_OK writes through; SQLITE_FULL, SQLITE_IOERR_WRITE, ...
    // fail every write to the database file and its write-ahead log until set back.
    static inline std::atomic<int> write_fault{SQLITE_OK};
    // While set, taking the write lock fails with SQLITE_BUSY, as when another connection holds it.
    static inline std::atomic<bool> lock_busy{false};

    // Registers the VFS once; later calls do nothing.
    static void install() {
        static const bool installed = [] {
            real_ = sqlite3_vfs_find(nullptr);
            vfs_ = *real_;
            vfs_.zName = kName;
            vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
            vfs_.xOpen = open;
            vfs_.pNext = nullptr;
            return sqlite3_vfs_register(&vfs_, 0) == SQLITE_OK;
        }();
        (void)installed;
    }

    static std::string uri(const std::string& path) { return "file:" + path + "?vfs=" + kName; }

    // Puts the faults back as they were when the scope ends.
    struct Reset {
        ~Reset() {
            write_fault = SQLITE_OK;
            lock_busy = false;
        }
    };

private:
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
    };

    static sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags,
                    int* out_flags) {
        auto* own = reinterpret_cast<File*>(file);
        own->real = reinterpret_cast<sqlite3_file*>(own + 1);
        const int rc = real_->xOpen(real_, name, own->real, flags, out_flags);
        own->base.pMethods = own->real->pMethods ? &methods_ : nullptr;
        return rc;
    }

    static int close(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
    static int read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
        return real(f)->pMethods->xRead(real(f), buffer, amount, offset);
    }
    static int write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
        if (const int fault = write_fault.load(); fault != SQLITE_OK) return fault;
        return real(f)->pMethods->xWrite(real(f), buffer, amount, offset);
    }
    static int truncate(sqlite3_file* f, sqlite3_int64 size) {
        return real(f)->pMethods->xTruncate(real(f), size);
    }
    static int sync(sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); }
    static int file_size(sqlite3_file* f, sqlite3_int64* size) {
        return real(f)->pMethods->xFileSize(real(f), size);
    }
    static int lock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
    static int unlock(sqlite3_file* f, int level) {
        return real(f)->pMethods->xUnlock(real(f), level);
    }
    static int check_reserved(sqlite3_file* f, int* out) {
        return real(f)->pMethods->xCheckReservedLock(real(f), out);
    }
    static int file_control(sqlite3_file* f, int op, void* arg) {
        return real(f)->pMethods->xFileControl(real(f), op, arg);
    }
    static int sector_size(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
    static int device_characteristics(sqlite3_file* f) {
        return real(f)->pMethods->xDeviceCharacteristics(real(f));
    }
    static int shm_map(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
        return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
    }
    static int shm_lock(sqlite3_file* f, int offset, int n, int flags) {
        // The write-ahead log's write lock is the first slot, taken exclusively.
        const int exclusive = SQLITE_SHM_LOCK | SQLITE_SHM_EXCLUSIVE;
        if (lock_busy.load() && offset == 0 && (flags & exclusive) == exclusive) return SQLITE_BUSY;
        return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
    }
    static void shm_barrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
    static int shm_unmap(sqlite3_file* f, int delete_flag) {
        return real(f)->pMethods->xShmUnmap(real(f), delete_flag);
    }
    static int fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
        return real(f)->pMethods->xFetch(real(f), offset, amount, out);
    }
    static int unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
        return real(f)->pMethods->xUnfetch(real(f), offset, page);
    }

    static inline sqlite3_vfs* real_ = nullptr;
    static inline sqlite3_vfs vfs_{};
    static inline const sqlite3_io_methods methods_{
        3,
        close,
        read,
        write,
        truncate,
        sync,
        file_size,
        lock,
        unlock,
        check_reserved,
        file_control,
        sector_size,
        device_characteristics,
        shm_map,
        shm_lock,
        shm_barrier,
        shm_unmap,
        fetch,
        unfetch,
    };
};

}  // namespace frostpad::testing
