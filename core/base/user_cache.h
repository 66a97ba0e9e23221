#pragma once
// The user's own cache folder ($XDG_CACHE_HOME when it is absolute, else
// ~/.cache) and folders below it that only the user can reach: created with
// mode 0700, and refused when they are symbolic links or belong to someone
// else, so that no other local user can plant files the program trusts.

#include <filesystem>

namespace user_cache {

// $XDG_CACHE_HOME when it is absolute, else ~/.cache; empty when no home
// folder is known.
std::filesystem::path Root();

// Creates the folder and its missing parents, each created with mode 0700.
bool EnsurePrivateFolder(const std::filesystem::path& folder);

// `root` / `relative`, every folder of `relative` created with mode 0700
// when missing, and each checked: a real folder (no link followed), owned by
// the user, with group and other access taken away. Empty when a folder
// cannot be made or fails a check.
std::filesystem::path EnsureOwnedFolder(const std::filesystem::path& root, const std::filesystem::path& relative);

// True for a regular file (not a link) owned by the user.
bool IsOwnedRegularFile(const std::filesystem::path& file);

}  // namespace user_cache
