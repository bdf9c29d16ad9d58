#pragma once

#include <cstdio>
#include <string>

// Plain files only: a file read by name may have been replaced by a pipe
// (which would hold the reader until something wrote to it) or a link to a
// device (which could be read without end). These open it without blocking
// and check what was opened, so nothing put under the name between a look
// and the open can hold the reader either. A temporary to be written is
// likewise never one found under its name.
namespace tessel::kernel {

enum class PlainFileOpen {
    Opened,
    Absent, // nothing under the name (ENOENT)
    NotPlain, // a folder, pipe, device or socket (or a link to one)
    CannotOpen, // there, but refused (permissions, a link loop ...)
};

// A descriptor on path (a plain file, or a link to one), or -1 with why in
// outcome. Reads never wait: O_NONBLOCK means nothing for a plain file.
int openPlainFile(const std::string& path, PlainFileOpen* outcome);

// The same as a stream for reading, or null with why in outcome.
std::FILE* openPlainStream(const std::string& path, PlainFileOpen* outcome);

// The whole of path into text when it is a plain file. A read error ends
// the text where it came, as a stream's would.
PlainFileOpen readPlainFile(const std::string& path, std::string* text);

// A descriptor for writing on a plain file made afresh at path (a
// temporary), or -1: whatever lay under the name (a link, a pipe) is
// removed first, neither written through nor waited on.
int createFileAfresh(const std::string& path);

// Writes bytes whole to fd, through interrupted writes; false on an error.
bool writeWhole(int fd, const std::string& bytes);

// Appends the rest of fd to bytes, through interrupted reads; false when a
// read fails (what came before it is kept).
bool readWhole(int fd, std::string* bytes);

} // namespace tessel::kernel
