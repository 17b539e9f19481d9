#include <windows.h>

#include <shellapi.h>

#include <mutex>

#include "system/run_outputs.hpp"
#include "system/utf16_windows.hpp"

namespace varnholt::system {

namespace {

// The console's handler runs on a thread of its own; it takes the lock the writer holds.
std::mutex g_lock;
std::vector<std::wstring> g_files;

BOOL WINAPI remove_and_exit(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: {
      g_lock.lock();  // held until the process ends: no writer starts again
      for (const std::wstring& f : g_files) DeleteFileW(f.c_str());
      ExitProcess(STATUS_CONTROL_C_EXIT);
    }
    default:
      return FALSE;
  }
}

}  // namespace

// The ANSI arguments of main lose every character outside the code page: read the wide ones.
std::vector<std::string> utf8_arguments(int, char**) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 1; argv != nullptr && i < argc; ++i) args.push_back(utf8_of(argv[i]));
  if (argv != nullptr) LocalFree(argv);
  return args;
}

void remove_on_interrupt(const std::vector<std::string>& files) {
  {
    const std::lock_guard<std::mutex> hold(g_lock);
    g_files.clear();
    for (const std::string& f : files) g_files.push_back(wide_of(f));
  }
  SetConsoleCtrlHandler(remove_and_exit, TRUE);
}

WritingOutputs::WritingOutputs() { g_lock.lock(); }
WritingOutputs::~WritingOutputs() { g_lock.unlock(); }

}  // namespace varnholt::system
