#pragma once
// A full disk for a piece of a test: a forked child in a mount namespace of its own, where a
// folder is a small tmpfs that a test fills at the moment it chooses. Writes then fail with ENOSPC
// ("No space left on device"), as on a real full disk, which a file size limit (FileSizeLimit.h)
// only stands in for.

#include <cstdint>
#include <functional>
#include <string>

// The result RunOnOwnDisk gives when the system lets no mount namespace or tmpfs be made (a
// container without the rights): the test skips.
inline constexpr int NoOwnDisk = 77;

// Runs body in a forked child in which folder (existing) is a new, empty tmpfs of bytes bytes, and
// returns body's result as the child's exit status (125 when an exception escapes it, -1 when the
// child did not exit normally, NoOwnDisk when the tmpfs cannot be made). The files are gone with
// the child.
int RunOnOwnDisk(const std::string& folder, uint64_t bytes, const std::function<int()>& body);

// Takes the free space of folder's file system down to at most `leave` bytes, with a file named
// name in folder. False when it cannot.
bool FillDisk(const std::string& folder, const std::string& name, uint64_t leave);
