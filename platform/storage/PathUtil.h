// Path helpers shared by the storage classes (not part of the kit's interface).
#pragma once

#include <string>

#include "support/SupportDefs.h"

namespace storage_detail {

// Makes a path absolute (from the working directory) and removes empty, "."
// and ".." components without touching the file system.
std::string lexically_absolute(const std::string& path);

// Resolves an entry path: the parent directory through realpath (it must
// exist), the leaf kept as is unless traverse asks to follow a symbolic link
// at the leaf. Returns B_OK and the absolute path in out.
status_t resolve_entry(const std::string& path, bool traverse, std::string* out);

}  // namespace storage_detail
