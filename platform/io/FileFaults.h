#pragma once
// A seam for tests: makes a step of writing a file fail with an error number, as the system would,
// and brings back unnamed temporary files after a failed naming switched them off.
#include <functional>
#include <string>

enum class TFileStep {
    CreateUnnamed, // an unnamed temporary file is opened in the folder
    CreateNamed,   // a hidden temporary file (or an in-place write's backup) is created
    Write,         // data go to a temporary file
    Link,          // an unnamed file gets a name
    Rename,        // a hidden file is renamed over its target
    Backup,        // an in-place write copies the old bytes aside
    Rewrite,       // an in-place write puts the new bytes into the file
    Restore,       // a failed in-place write puts the old bytes back
    Mode,          // a file that replaces another gets its permission bits
    Acl,           // a file that replaces another loses an inherited ACL or gets the old one's
};

// fault(step, path) returns the error number that the step at path fails with, or 0. Installed while
// no file is being written; an empty function removes it.
void InstallFileFault(std::function<int(TFileStep, const std::string&)> fault);

// The error number installed for the step, or 0.
int InjectedFileFault(TFileStep step, const std::string& path);
// Whether the step is to fail; errno then holds the error number.
bool FailedByFault(TFileStep step, const std::string& path);

// Unnamed temporary files are used again (where the filesystem has them).
void ResetFileNaming();
