#pragma once

namespace corvel::data::sqlite::testing {

// A VFS over the default one whose file syncs fail with SQLITE_IOERR while armed.
// Syncs happen only while a commit is made durable, so an armed sync makes a
// COMMIT fail after SQLite's commit hook has already run. Open with the URI
// parameter "vfs=<name()>".
class FailingSyncVfs {
public:
    static const char* name();  // registers the VFS on first use
    static void arm(bool failing);
};

}  // namespace corvel::data::sqlite::testing
