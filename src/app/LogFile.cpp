// The parts of the push log's file handling that every platform shares.
#include "app/LogFile.h"

#include <charconv>
#include <system_error>

#include "text/Files.h"
#include "text/Paths.h"

namespace corvanel::app {
namespace fs = std::filesystem;

namespace detail {

// The file a chain of symbolic links at `path` ends at (the path itself when
// it is no link), so a replacement keeps the links.
fs::path FinalTarget(fs::path path) {
  // The bound ends a circle of links; after 40 hops the path reached is returned even if it is
  // still a link.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code error;
    // A path where nothing exists is no link either and comes back unchanged, so a first write can
    // create the file there.
    if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
    const fs::path next = fs::read_symlink(path, error);
    if (error) return path;
    // A relative target counts from the link's own folder: "logs/a" leading to "b" gives "logs/b".
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return path;
}

// The PID of "….tmp-PID-N", or nothing when the name has another form.
std::optional<long> TemporaryOwner(std::string_view name, std::string_view nameSuffix) {
  const std::size_t mark = name.rfind(text::kTemporaryMark);
  if (mark == std::string_view::npos) return std::nullopt;
  if (!name.substr(0, mark).ends_with(nameSuffix)) return std::nullopt;
  const std::string_view numbers = name.substr(mark + text::kTemporaryMark.size());
  const std::size_t dash = numbers.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view pidText = numbers.substr(0, dash);
  const std::string_view counter = numbers.substr(dash + 1);
  auto allDigits = [](std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
  };
  // Nine digits at most, 999999999, fit a 32-bit long, so the conversion below cannot overflow and
  // its result needs no check. "412-3" gives 412; "412-" and "4-1-2" give nothing.
  if (!allDigits(pidText) || !allDigits(counter) || pidText.size() > 9) return std::nullopt;
  long pid = 0;
  std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid);
  return pid;
}

}  // namespace detail

Expected<FileState, FileError> ReplaceFile(const fs::path& path, std::string_view bytes) {
  // This comes before FinalTarget, which follows links without asking whose they are.
  if (std::optional<text::Utf8Text> refusal = detail::LinkRefusal(path)) {
    return FileError{FileError::Code::kCannotReplace,
                     "cannot replace " + text::PathToUtf8(path) + ": " + *refusal};
  }
  const Expected<text::WrittenFile, text::FileProblem> written =
      text::ReplaceWholeFile(detail::FinalTarget(path), bytes);
  if (!written) {
    // Every problem other than a failed replacement is reported as kCannotWrite.
    const bool renamed = written.Error().code == text::FileProblem::Code::kCannotReplace;
    return FileError{
        renamed ? FileError::Code::kCannotReplace : FileError::Code::kCannotWrite,
        std::string(renamed ? "cannot replace " : "cannot write ") + written.Error().message};
  }
  return FileState{{written->device, written->inode}, written->size};
}

void RemoveStaleTemporaries(const fs::path& directory, std::string_view nameSuffix) {
  std::error_code error;
  // A folder that cannot be opened sets the error, and the loop ends before its first round.
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    const std::string name = text::PathToUtf8(it->path().filename());
    const std::optional<long> owner = detail::TemporaryOwner(name, nameSuffix);
    // A running process may still be writing its temporary file, so that one stays.
    if (!owner || detail::ProcessAlive(*owner)) continue;
    // A separate error code, so that one file that cannot be removed does not end the walk.
    std::error_code ignored;
    if (it->is_regular_file(ignored)) fs::remove(it->path(), ignored);
  }
}

}  // namespace corvanel::app
