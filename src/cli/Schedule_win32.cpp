#include <windows.h>
// After windows.h, which they build on.
#include <taskschd.h>

#include <cstdio>
#include <cwchar>

#include "cli/DailySchedule.h"
#include "text/Paths.h"

// The Task Scheduler, through its COM interface: one task, "Corvanel push"
// in the scheduler's root folder, run daily as the user who registered it
// while that user is logged on, and soon after a start missed while the
// computer was off.
namespace corvanel::cli {
namespace {

constexpr const wchar_t* kTaskName = L"Corvanel push";

template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() {
    if (m_pointer != nullptr) m_pointer->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  T** Out() { return &m_pointer; }
  void** OutVoid() { return reinterpret_cast<void**>(&m_pointer); }
  T* operator->() const { return m_pointer; }
  T* Get() const { return m_pointer; }

 private:
  T* m_pointer = nullptr;
};

class Bstr {
 public:
  explicit Bstr(const std::wstring& text) : m_text(SysAllocString(text.c_str())) {}
  Bstr() = default;
  ~Bstr() { SysFreeString(m_text); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  operator BSTR() const { return m_text; }  // NOLINT: implicit, as COM calls take it
  BSTR* Out() { return &m_text; }
  std::wstring Text() const { return m_text == nullptr ? std::wstring() : std::wstring(m_text); }

 private:
  BSTR m_text = nullptr;
};

// UTF-8 and the wide text of Win32, as file names convert.
std::wstring Wide(std::string_view utf8) { return text::PathFromUtf8(utf8).wstring(); }
std::string Utf8(const std::wstring& wide) { return text::PathToUtf8(std::filesystem::path(wide)); }

text::Utf8Text Refused(std::string_view what, HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return "the Task Scheduler refused to " + std::string(what) + " (" + code + ")";
}

// COM for the calls of one operation, on this thread.
class ComScope {
 public:
  ComScope() : m_result(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(m_result)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT m_result;
};

// The scheduler's root folder.
HRESULT RootFolder(ComPtr<ITaskFolder>& folder) {
  ComPtr<ITaskService> service;
  HRESULT result = CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_ITaskService, service.OutVoid());
  if (FAILED(result)) return result;
  VARIANT none;
  VariantInit(&none);
  result = service->Connect(none, none, none, none);
  if (FAILED(result)) return result;
  return service->GetFolder(Bstr(L"\\"), folder.Out());
}

// One word of a command line as CommandLineToArgvW reads it back.
std::wstring ArgumentWord(const std::wstring& word) {
  if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) return word;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

}  // namespace

std::string_view ProgramFileName() { return "corvanel-cli.exe"; }

std::vector<std::filesystem::path> DefaultConfigFiles(const ScheduleEnvironment& environment) {
  std::vector<std::filesystem::path> files;
  for (const char* variable : {"APPDATA", "PROGRAMDATA"}) {
    const std::optional<text::Utf8Text> folder =
        environment.getEnv ? environment.getEnv(variable) : std::nullopt;
    if (folder.has_value() && !folder->empty()) {
      files.push_back(text::PathFromUtf8(*folder) / "corvanel" / "sites.toml");
    }
  }
  return files;
}

bool OthersMayChange(const std::filesystem::path&) { return false; }

text::Utf8Text ScheduleWhere(const ScheduleEnvironment&) {
  return "the Task Scheduler's task \"Corvanel push\"";
}

Expected<bool, text::Utf8Text> RegisterDailyPush(const DailyPush& push,
                                                 const ScheduleEnvironment&) {
  const ComScope com;
  ComPtr<ITaskFolder> folder;
  HRESULT result = RootFolder(folder);
  if (FAILED(result)) return Refused("open its folder", result);

  ComPtr<ITaskService> service;
  result = CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService,
                            service.OutVoid());
  if (FAILED(result)) return Refused("start", result);
  VARIANT none;
  VariantInit(&none);
  result = service->Connect(none, none, none, none);
  if (FAILED(result)) return Refused("connect", result);
  ComPtr<ITaskDefinition> task;
  result = service->NewTask(0, task.Out());
  if (FAILED(result)) return Refused("make a task", result);

  {
    ComPtr<IRegistrationInfo> info;
    if (SUCCEEDED(task->get_RegistrationInfo(info.Out()))) {
      info->put_Description(Bstr(L"Pushes the sites of sites.toml to their search engines."));
    }
  }
  {
    ComPtr<ITaskSettings> settings;
    if (SUCCEEDED(task->get_Settings(settings.Out()))) {
      settings->put_StartWhenAvailable(VARIANT_TRUE);  // a day missed while off runs later
      settings->put_DisallowStartIfOnBatteries(VARIANT_FALSE);
      settings->put_StopIfGoingOnBatteries(VARIANT_FALSE);
    }
  }
  {
    ComPtr<IPrincipal> principal;
    if (SUCCEEDED(task->get_Principal(principal.Out()))) {
      principal->put_LogonType(TASK_LOGON_INTERACTIVE_TOKEN);
    }
  }

  ComPtr<ITriggerCollection> triggers;
  result = task->get_Triggers(triggers.Out());
  if (FAILED(result)) return Refused("take a trigger", result);
  ComPtr<ITrigger> trigger;
  result = triggers->Create(TASK_TRIGGER_DAILY, trigger.Out());
  if (FAILED(result)) return Refused("make a daily trigger", result);
  ComPtr<IDailyTrigger> daily;
  result = trigger->QueryInterface(IID_IDailyTrigger, daily.OutVoid());
  if (FAILED(result)) return Refused("make a daily trigger", result);
  SYSTEMTIME today;
  GetLocalTime(&today);
  wchar_t start[32];
  std::swprintf(start, 32, L"%04u-%02u-%02uT%02d:%02d:00", today.wYear, today.wMonth, today.wDay,
                push.hour, push.minute);
  result = daily->put_StartBoundary(Bstr(start));
  if (FAILED(result)) return Refused("take the time", result);
  daily->put_DaysInterval(1);

  ComPtr<IActionCollection> actions;
  result = task->get_Actions(actions.Out());
  if (FAILED(result)) return Refused("take an action", result);
  ComPtr<IAction> action;
  result = actions->Create(TASK_ACTION_EXEC, action.Out());
  if (FAILED(result)) return Refused("take an action", result);
  ComPtr<IExecAction> exec;
  result = action->QueryInterface(IID_IExecAction, exec.OutVoid());
  if (FAILED(result)) return Refused("take an action", result);
  result = exec->put_Path(Bstr(push.program.wstring()));
  if (FAILED(result)) return Refused("take the program", result);
  std::wstring arguments;
  for (const text::Utf8Text& argument : push.arguments) {
    arguments += (arguments.empty() ? L"" : L" ") + ArgumentWord(Wide(argument));
  }
  result = exec->put_Arguments(Bstr(arguments));
  if (FAILED(result)) return Refused("take the arguments", result);
  exec->put_WorkingDirectory(Bstr(push.program.parent_path().wstring()));

  ComPtr<IRegisteredTask> registered;
  VARIANT noSddl;
  VariantInit(&noSddl);
  result =
      folder->RegisterTaskDefinition(Bstr(kTaskName), task.Get(), TASK_CREATE_OR_UPDATE, none, none,
                                     TASK_LOGON_INTERACTIVE_TOKEN, noSddl, registered.Out());
  if (FAILED(result)) return Refused("register the task", result);
  return true;
}

Expected<bool, text::Utf8Text> RemoveDailyPush(const ScheduleEnvironment&) {
  const ComScope com;
  ComPtr<ITaskFolder> folder;
  HRESULT result = RootFolder(folder);
  if (FAILED(result)) return Refused("open its folder", result);
  result = folder->DeleteTask(Bstr(kTaskName), 0);
  if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return false;
  if (FAILED(result)) return Refused("remove the task", result);
  return true;
}

Expected<std::optional<DailyPush>, text::Utf8Text> FindDailyPush(const ScheduleEnvironment&) {
  const ComScope com;
  ComPtr<ITaskFolder> folder;
  HRESULT result = RootFolder(folder);
  if (FAILED(result)) return Refused("open its folder", result);
  ComPtr<IRegisteredTask> registered;
  result = folder->GetTask(Bstr(kTaskName), registered.Out());
  if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return std::optional<DailyPush>();
  if (FAILED(result)) return Refused("read the task", result);
  ComPtr<ITaskDefinition> task;
  result = registered->get_Definition(task.Out());
  if (FAILED(result)) return Refused("read the task", result);

  DailyPush push;
  ComPtr<ITriggerCollection> triggers;
  ComPtr<ITrigger> trigger;
  Bstr start;
  if (FAILED(task->get_Triggers(triggers.Out())) || FAILED(triggers->get_Item(1, trigger.Out())) ||
      FAILED(trigger->get_StartBoundary(start.Out())) ||
      std::swscanf(start.Text().c_str(), L"%*d-%*d-%*dT%d:%d", &push.hour, &push.minute) != 2) {
    return text::Utf8Text("the task \"Corvanel push\" has no daily time");
  }
  ComPtr<IActionCollection> actions;
  ComPtr<IAction> action;
  ComPtr<IExecAction> exec;
  Bstr path, arguments;
  if (FAILED(task->get_Actions(actions.Out())) || FAILED(actions->get_Item(1, action.Out())) ||
      FAILED(action->QueryInterface(IID_IExecAction, exec.OutVoid())) ||
      FAILED(exec->get_Path(path.Out())) || FAILED(exec->get_Arguments(arguments.Out()))) {
    return text::Utf8Text("the task \"Corvanel push\" runs no program");
  }
  push.program = std::filesystem::path(path.Text());
  // The arguments as the program will get them.
  const std::wstring line = L"x " + arguments.Text();
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(line.c_str(), &count);
  for (int i = 1; words != nullptr && i < count; ++i) push.arguments.push_back(Utf8(words[i]));
  LocalFree(words);
  return std::optional<DailyPush>(std::move(push));
}

text::Utf8Text ScheduleNextStep(bool) { return {}; }

}  // namespace corvanel::cli
