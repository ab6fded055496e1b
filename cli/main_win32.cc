// emblemix-cli.exe: the process around the command line (cli/cli_main.h) on
// Windows. The arguments arrive as UTF-16 (wmain) and go on as UTF-8, so
// that paths in any script work. Text goes out as UTF-8 bytes with "\n" line
// ends when the output is redirected, byte for byte what the Linux tool
// writes, and as UTF-16 through WriteConsoleW when it is a console, which
// shows it right whatever the console's code page.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/utf.h"
#include "cli/cli_main.h"
#include "engine/file.h"

namespace {

// The length of the longest prefix of `bytes` that ends with a whole UTF-8
// sequence (a sequence cut by the end of a read waits for the next one).
std::size_t WholeSequences(const std::string& bytes) {
  const std::size_t n = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto c = static_cast<unsigned char>(bytes[n - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? n - back : n;
  }
  return n;
}

// One standard stream of the process as a C stream for RunCli.
class StandardStream {
 public:
  StandardStream(DWORD which, std::FILE* stream) : stream_(stream) {
    const HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
      _setmode(_fileno(stream), _O_BINARY);  // redirected: the bytes as they are
      return;
    }
    // A console: RunCli writes into a pipe, whose reader shows the text.
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, nullptr, 0)) return;  // then the C stream as it is
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(write), _O_WRONLY | _O_BINARY);
    pipe_ = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
    if (pipe_ == nullptr) {
      if (fd >= 0) {
        _close(fd);
      } else {
        CloseHandle(write);
      }
      CloseHandle(read);
      return;
    }
    reader_ = std::thread([read, handle] { ShowOnConsole(read, handle); });
  }

  // Lets the reader show the rest and waits for it.
  ~StandardStream() {
    std::fflush(stream_);
    if (pipe_ != nullptr) {
      std::fclose(pipe_);
      reader_.join();
    }
  }

  StandardStream(const StandardStream&) = delete;
  StandardStream& operator=(const StandardStream&) = delete;

  std::FILE* get() const { return pipe_ != nullptr ? pipe_ : stream_; }

 private:
  static void ShowOnConsole(HANDLE pipe, HANDLE console) {
    std::string pending;
    char buffer[4096];
    DWORD n = 0;
    for (;;) {
      const bool more = ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0;
      if (more) pending.append(buffer, n);
      const std::size_t whole = more ? WholeSequences(pending) : pending.size();
      if (whole > 0) {
        // Invalid bytes become U+FFFD.
        const std::wstring text = emblemix::Utf8ToWide(pending.substr(0, whole));
        DWORD written = 0;
        WriteConsoleW(console, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        pending.erase(0, whole);
      }
      if (!more) break;
    }
    CloseHandle(pipe);
  }

  std::FILE* stream_;
  std::FILE* pipe_ = nullptr;
  std::thread reader_;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(emblemix::WideToUtf8(argv[i]));
  StandardStream out(STD_OUTPUT_HANDLE, stdout);
  StandardStream err(STD_ERROR_HANDLE, stderr);
  return emblemix::cli::RunCli(args, emblemix::NativeFileSystem(), out.get(), err.get());
}
