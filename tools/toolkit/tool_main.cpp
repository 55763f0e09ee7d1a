/*
 * Runs a command-line tool from raw arguments to exit status. ToolMain gathers the arguments and
 * hands them to RunTool, which sets up a CLI11 parser, lets the tool define its options, parses,
 * and calls the tool's work only if parsing succeeded. Help, version and usage errors end the run
 * before that. Whatever the status, ToolMain finishes standard output last, because a failed write
 * there overrides it. Text that may come from users or files passes through Printable on its way
 * to a message.
 */
#include "toolkit/tool_main.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "app/version.h"
#include "platform/program.h"
#include "platform/utf8.h"

namespace morvane::tool {

namespace {

// The usage line from the tool's own synopsis, and option names as "-h, --help", the form the
// manual page generator reads.
class ToolFormatter : public CLI::Formatter {
 public:
  explicit ToolFormatter(std::string synopsis) : synopsis_(std::move(synopsis)) {}

  std::string make_usage(const CLI::App*, std::string name) const override {
    return "Usage: " + name + " " + synopsis_ + "\n";
  }

  // A blank line between the description and the usage.
  std::string make_description(const CLI::App* app) const override {
    std::string text = CLI::Formatter::make_description(app);
    return text.empty() ? text : text + "\n";
  }

  // CLI11 joins the names with a bare comma, so "-h,--help" becomes "-h, --help".
  std::string make_option_name(const CLI::Option* opt, bool positional) const override {
    std::string spaced;
    for (char ch : CLI::Formatter::make_option_name(opt, positional)) {
      spaced += ch;
      if (ch == ',') spaced += ' ';
    }
    return spaced;
  }

 private:
  std::string synopsis_;
};

std::string Footer(const ToolSpec& tool) {
  std::string text = "Exit status:\n";
  text += tool.statuses;
  if (*tool.footer) {
    text += "\n";
    text += tool.footer;
  }
  return text;
}

// Runs before the tool's own options are defined, so help and version are registered first and the
// formatter is in place for them all.
void Configure(CLI::App& app, const ToolSpec& tool) {
  app.formatter(std::make_shared<ToolFormatter>(tool.synopsis));
  app.get_formatter()->column_width(26);
  app.get_formatter()->label("REQUIRED", "");
  app.set_help_flag("-h,--help", "print this help and exit");
  app.set_version_flag("--version", std::string(tool.name) + " " MORVANE_VERSION,
                       "print the program's name and version and exit");
  app.footer(Footer(tool));
}

void UsageHint(const ToolSpec& tool, const Messages& m) {
  std::fprintf(m.err, "usage: %s %s ('%s --help' tells more)\n", tool.name, tool.synopsis,
               tool.name);
}

// CLI11's own wording, made one line without the trailing full stop or blank.
std::string WhatIsWrong(const CLI::ParseError& e) {
  std::string text = e.what();
  // Line breaks become blanks before the trimming, so a trailing one is removed too.
  std::replace(text.begin(), text.end(), '\n', ' ');
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  // The first letter is lowered only when a small letter follows: "Missing" becomes "missing",
  // while a word in capitals or an option name stays as it is.
  if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
      std::islower(static_cast<unsigned char>(text[1]))) {
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  return text;
}

}  // namespace

void Messages::Error(std::string_view what, std::string_view reason) const {
  std::string line = std::string(program) + ": " + Printable(what) + ": " + Printable(reason);
  std::fprintf(err, "%s\n", line.c_str());
}

void Messages::Say(std::string_view text) const {
  std::fprintf(err, "%s: %s\n", program, Printable(text).c_str());
}

int RunTool(const ToolSpec& tool, const std::vector<std::string>& args, const Messages& m,
            const DefineOptions& define, const RunWork& run) {
  try {
    CLI::App app(tool.description, tool.name);
    Configure(app, tool);
    define(app);
    // Has to follow `define`, which adds the operands. Clearing the type name keeps it out of
    // their help lines.
    for (CLI::Option* opt : app.get_options()) {
      if (opt->get_positional()) opt->type_name("");
    }
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
    // CLI11 signals help and version by exceptions derived from ParseError, so the specific
    // handlers must stand before the general one, or `--help` would be reported as an error.
    try {
      app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
      std::fputs(app.help().c_str(), m.out);
      return kClean;
    } catch (const CLI::CallForAllHelp&) {
      std::fputs(app.help().c_str(), m.out);
      return kClean;
    } catch (const CLI::CallForVersion& e) {
      std::fprintf(m.out, "%s\n", e.what());
      return kClean;
    } catch (const CLI::ExtrasError&) {
      // CLI11 names every extra argument, last first; the first one is what is wrong.
      std::vector<std::string> extra = app.remaining();
      std::string first = extra.empty() ? "" : extra.front();
      // A lone "-" counts as an operand, since it is only one character long.
      bool option = first.size() > 1 && first[0] == '-';
      std::fprintf(m.err, "%s: %s '%s'\n", tool.name,
                   option ? "unknown option" : "one operand too many", Printable(first).c_str());
      UsageHint(tool, m);
      return kNotDone;
    } catch (const CLI::ParseError& e) {
      std::fprintf(m.err, "%s: %s\n", tool.name, Printable(WhatIsWrong(e)).c_str());
      UsageHint(tool, m);
      return kNotDone;
    }
    // Outside the inner try, so only exceptions from parsing are taken for usage errors; memory
    // running out during the work is still caught below.
    return run(m);
  } catch (const std::bad_alloc&) {
    std::fprintf(m.err, "%s: out of memory\n", tool.name);
    return kNotDone;
  }
}

int ToolMain(int argc, char** argv, const ToolSpec& tool, const DefineOptions& define,
             const RunWork& run) {
  ProgramScope scope;
  Messages m;
  m.program = tool.name;
  int status = kNotDone;
  // RunTool catches its own bad_alloc, but ProgramArguments is evaluated before RunTool is entered
  // and needs this second handler.
  try {
    status = RunTool(tool, ProgramArguments(argc, argv), m, define, run);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: out of memory\n", tool.name);
    status = kNotDone;
  }
  std::string reason;
  // Output may be buffered, so a full disk can show only here. A run that ended with 0 or 2 then
  // still returns kNotDone.
  if (!FinishStandardOutput(reason)) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", tool.name, tool.output, reason.c_str());
    return kNotDone;
  }
  return status;
}

// Walks the text one UTF-8 sequence at a time. Byte 0x1b becomes \x1b, and U+0085, stored as c2
// 85, becomes \xc2\x85, while U+00A0 (c2 a0) passes through. Line breaks are escaped as well,
// which keeps a message on one line. A backslash is copied as it is, so the result cannot be
// turned back into the original with certainty.
std::string Printable(std::string_view name) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(name.size());
  auto escape = [&](uint8_t b) {
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 15];
  };
  for (size_t at = 0; at < name.size();) {
    uint8_t b = static_cast<uint8_t>(name[at]);
    size_t n = Utf8SequenceLength(name, at);
    // C1 controls (U+0080 to U+009F) drive some terminals as their 7-bit forms do.
    bool control = n == 1 ? (b < 0x20 || b == 0x7f)
                          : n == 2 && b == 0xc2 && static_cast<uint8_t>(name[at + 1]) < 0xa0;
    if (n == 0 || control) {
      // A length of 0 marks a malformed byte. It is escaped alone and the position moves by one,
      // so the loop still advances and can pick up a valid sequence right after it.
      for (size_t k = 0; k < std::max<size_t>(n, 1); ++k)
        escape(static_cast<uint8_t>(name[at + k]));
      at += std::max<size_t>(n, 1);
    } else {
      out.append(name.substr(at, n));
      at += n;
    }
  }
  return out;
}

std::string Quoted(std::string_view name) {
  return "'" + Printable(name) + "'";
}

// Returned as a string of its own, because a later strerror call may overwrite the buffer.
std::string SystemReason(int error) {
  return std::strerror(error);
}

}  // namespace morvane::tool
