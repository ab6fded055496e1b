// Reading a drop and describing files through the Win32 API.
#include "ui/file_drop.h"

#include "base/utf.h"

namespace win {

emblemix::OfferedFile DescribeFile(const std::string& path) {
  emblemix::OfferedFile file;
  const std::wstring wide = emblemix::Utf8ToWide(path);
  // Without a buffer the call returns the room needed including the terminating NUL; with one it
  // returns the length without it.
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full(needed, L'\0');
  const DWORD n = needed ? GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr) : 0;
  // So success means 0 < n < needed: for "C:\a", needed is 5 and n is 4. Either call failing, or a
  // path that outgrew the buffer in between, leaves `full` empty, and the path is kept as given.
  full.resize(n > 0 && n < needed ? n : 0);
  if (full.empty()) full = wide;
  file.path = emblemix::WideToUtf8(full);
  WIN32_FILE_ATTRIBUTE_DATA data;
  // On failure the size stays nullopt, so RoleOfFile has just the name to go by.
  if (GetFileAttributesExW(full.c_str(), GetFileExInfoStandard, &data)) {
    file.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    file.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }
  return file;
}

emblemix::FileChoice TakeDroppedFiles(HWND dialog, HDROP drop, int firmwareEditId,
                                      int pictureEditId) {
  std::vector<emblemix::OfferedFile> files;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    // One character more than the reported length, for the NUL; the resize drops it again.
    std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
    path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
    files.push_back(DescribeFile(emblemix::WideToUtf8(path)));
  }
  POINT at{};
  DragQueryPoint(drop, &at);
  // This frees the drop, so the names and the point must be read before it.
  DragFinish(drop);

  emblemix::DropTarget target = emblemix::DropTarget::Dialog;
  // The drop point and this call both use client coordinates, so no conversion is needed.
  const HWND hit = ChildWindowFromPointEx(dialog, at, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
  if (hit != nullptr && hit != dialog) {
    const int id = GetDlgCtrlID(hit);
    if (id == firmwareEditId) target = emblemix::DropTarget::FirmwareEdit;
    if (id == pictureEditId) target = emblemix::DropTarget::PictureEdit;
  }
  return emblemix::ChooseDroppedFiles(files, target);
}

}  // namespace win
