#pragma once
// Files written beside their final name and renamed into place when whole,
// so that no reader ever sees half a file under the name: the temporary
// name is ".<name>.<pid>.tmp" in the same folder (a rename stays on one file
// system). A process killed while writing leaves its temporary file; the
// next writer of the same name removes those whose process is gone.

#include <filesystem>

// The temporary name of this process for `final`, after removing the
// temporary files of `final` that dead processes left (and an old one of
// this process's id).
std::filesystem::path TemporaryBeside(const std::filesystem::path& final);
