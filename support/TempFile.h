// Scratch files in the user's temporary folder ($TMPDIR, else /tmp).
//
// Each file gets a unique, unpredictable name "vxl<16 hexadecimal digits>.tmp" and is created
// exclusively with owner-only access. By default the name is removed as soon as the file is
// created, opened and locked: the file lives on through its handle alone, so no kill, crash or
// power cut can leave it behind, and its space is given back when the handle is closed. A file
// asked for with its name kept (for a reader that needs a path), and one in a folder that refuses
// to remove the name, is held locked (flock) from Create until the object is destroyed, also
// after Close. The stale-file sweep that every Create runs removes only files of that exact name
// shape that belong to this user and that no process holds locked, so one process never deletes
// another's live file, nor a file of the user's whose name merely begins with "vxl"; it still
// clears named files that a killed process left. Where a folder will not remove a name at all (an
// append-only folder), a file that ends and a stale file that the sweep meets are emptied
// instead: their names stay, their space is given back. A requested size is reserved on the disk
// when the file is created, so a full disk fails at Create rather than at a later write. A
// reservation or write beyond the process's file-size limit fails with EFBIG; it never raises
// SIGXFSZ, whose default action would end the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace utils {

// Where a seek distance counts from.
enum class SeekOrigin { Begin, Current, End };

// Whether a scratch file keeps its name in the temporary folder while it lives.
enum class TempName {
  Removed,  // reached only through the object's handle; gone with the handle
  Kept,     // visible under GetName until the object is destroyed
};

class TempFile {
 public:
  TempFile();
  virtual ~TempFile();  // Discard
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Sweeps stale files, then makes a new file opened for reading and writing; a size that is not
  // 0 is reserved and becomes the file's length, with the position left at 0. False, with errno
  // telling why (nothing left on disk but, in a folder that refuses to remove names, an empty file), when the
  // size is negative or the folder, the name, the file or the space cannot be had. With
  // TempName::Removed the name is gone before the space is reserved; where the folder refuses to
  // remove it, the file keeps it as with TempName::Kept (GetName shows it) and Create goes on.
  bool Create(std::int64_t size = 0, TempName naming = TempName::Removed);

  // True only when all count bytes were written (or read) at the current position; on failure
  // errno tells why (EFBIG beyond the file-size limit). A short read at the end of the file is a
  // failure, and so is a negative count.
  bool Write(const void* buffer, int count);
  bool Read(void* buffer, int count);

  // The new position, or -1 on failure (no open file, an origin out of the enumeration, a
  // position before the start).
  std::int64_t Seek(std::int64_t distance, SeekOrigin origin);

  // Writes the file's data through to the disk; false on failure or without an open file.
  bool Flush();

  // Closes the handle. A file without a name ends here; one with a name keeps its data, name and
  // lock until the object is destroyed.
  void Close();

  // Ends the file now, as the destructor does: closes it and removes its name. A name the folder
  // refuses to remove stays on the file emptied (cut to no bytes). False when a name stays.
  bool Discard();

  bool IsOpen() const { return fd_ >= 0; }
  // The full path of a file that kept its name (asked for, or kept since the folder refused to
  // remove it); empty before Create and for a file without one.
  const std::string& GetName() const { return name_; }
  std::wstring GetWideName() const;

 private:
  int fd_ = -1;      // the open handle, -1 when none
  int lockFd_ = -1;  // holds a named file's lock while it lives (a duplicate of the handle)
  std::string name_;  // empty unless the file kept its name
};

// Bytes free to the caller on the volume of the temporary folder; 0 when it cannot be told, so a
// caller that compares it with what it needs reports a lack of space rather than running out.
std::uint64_t GetTempDiskFreeSpace();

// Deletes every regular file of the temporary folder whose name has the shape Create gives its
// files ("vxl", 16 upper-case hexadecimal digits, ".tmp"; nothing before or after), that belongs
// to this user and that no process holds locked. Any other name is left alone, whatever it
// begins with: it is not a file this code made. One whose name the folder refuses to remove is
// emptied instead.
void DeleteStaleTempFiles();

// The files DeleteStaleTempFiles would take (this user's, of the same name shape, held by no
// process) that are empty: in a folder that refuses to remove names, what ended files leave.
std::size_t CountEmptyStaleTempFiles();

}  // namespace utils
