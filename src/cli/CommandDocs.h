#pragma once

#include <memory>
#include <string>

#include "text/Text.h"

namespace CLI {
class App;
class FormatterBase;
}  // namespace CLI

// The manual page and the shell completions of corvanel-cli, written from the
// same command tree, descriptions and footers that --help prints, so that the
// three never differ. Made at build time (corvanel-cli-docs), never by the
// installed program.
namespace corvanel::cli {

enum class DocFormat {
  kNone,            // an ordinary run
  kManPage,         // corvanel-cli(1), roff
  kBashCompletion,  // for /usr/share/bash-completion/completions/corvanel-cli
  kZshCompletion,   // _corvanel-cli, for a folder of $fpath
};

struct DocInfo {
  text::Utf8Text version;  // "2.1.0"
  text::Utf8Text date;     // the release's date, yyyy-mm-dd: the page's date
};

// `app` is the whole command line as Run builds it, before parsing.
text::Utf8Text WriteDocs(const CLI::App& app, DocFormat format, const DocInfo& info);

// The --help of every command: set on the program before its commands are
// added, which take it from there.
std::shared_ptr<CLI::FormatterBase> MakeHelpFormatter();

}  // namespace corvanel::cli
