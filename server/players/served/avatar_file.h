// Where an account's own avatar picture lives on the server: its AvatarFile
// name taken inside the data folder's Graphics folder, like the custom site
// images. Only image files are served, so an avatar name can never expose a
// page, script or store of the data folder to a browser.
//
// Pure apart from reading the file system; safe from any thread.
#pragma once

#include <string>

// The full path of the avatar file Name under DataFolder + "Graphics/", or ""
// when Name is empty, is not an image file name (png, jpg, jpeg, gif, bmp,
// webp, ico, avif), has a "." or ".." segment, leaves the folder through a
// link, or names no regular file there.
std::string AvatarFilePath(const std::string& DataFolder, const std::string& Name);

// Whether the file name's extension is one of the image extensions above
// (without regard to case).
bool IsAvatarImageName(const std::string& Name);
