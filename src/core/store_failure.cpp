#include "store_failure.h"

#include <sqlite3.h>

#include <cerrno>

namespace frostpad {

std::string store_failure_kind(int extended_code, int system_errno) {
    switch (extended_code & 0xff) {
        case SQLITE_FULL:
            return kStoreFull;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return kStoreBusy;
        case SQLITE_IOERR:
            // A write that found no room can come back as an I/O error (a failed sync of
            // the write-ahead log, a quota): the system's errno tells.
            if (system_errno == ENOSPC || system_errno == EDQUOT) return kStoreFull;
            return kStoreUnreachable;
        case SQLITE_CANTOPEN:
        case SQLITE_READONLY:
        case SQLITE_PERM:
            return kStoreUnreachable;
        default:
            return {};
    }
}

std::string store_open_failure_kind(int extended_code, int system_errno, bool is_folder) {
    const int primary = extended_code & 0xff;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) return kStoreCorrupt;
    if (primary == SQLITE_CANTOPEN && (is_folder || system_errno == EISDIR)) return kStoreFolder;
    if ((primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY || primary == SQLITE_IOERR ||
         primary == SQLITE_PERM) &&
        (system_errno == EACCES || system_errno == EPERM)) {
        return kStoreDenied;
    }
    return store_failure_kind(extended_code, system_errno);
}

}  // namespace frostpad
