// What the harness tells an author about a step beyond what it did: the
// plug-in broke the host's rules, a likely mistake, or a note. Every remark
// comes from one table, as a compiler's diagnostics do: a stable id, its kind
// and its message, the values it names written {so}. The guide's index
// (docs/authors-guide.md) has a heading for each id. Adding a remark is
// adding a row; the host's rules are the simulated host's (host_rules.h),
// taken in as breaches.
#pragma once

#include <array>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "simulation/host_rules.h"

namespace quillmark::harness {

enum class RemarkKind {
  breach,   // the plug-in broke the host's rules: "!!"
  warning,  // a likely mistake of the script's author: "warning:"
  note,     // the plug-in working as written, worth seeing: "note:", never counted
};

struct RemarkRow {
  std::string_view id;
  RemarkKind kind;
  // The words, with each value in braces ("{code}"), given in that order.
  std::string_view message;
};

// What an author is told about a remark at the end of a line; a value of the
// remarks that say so.
inline constexpr std::string_view kRemarksOwnLine =
    "remarks go on a line of their own, starting with \"#\"";

// The harness's own remarks.
inline constexpr std::array kRemarkRows{
    // The command word of a comment (no plug-in needed).
    RemarkRow{"command-word-case", RemarkKind::warning,
              "{word} is no command: names are matched exactly, and {command} is one"},
    RemarkRow{"command-word-blanks", RemarkKind::warning,
              "the command word {word} has blanks around it, so the comment is ordinary; "
              "{command} without them is a command"},
    RemarkRow{"command-word-separators", RemarkKind::warning,
              "{word} is no command: its words are joined by other characters than underscores, "
              "so the comment is ordinary; {did you mean}"},
    RemarkRow{"command-word-look-alikes", RemarkKind::warning,
              "{word} is no command, so the comment is ordinary: {look-alikes}{instead}"},
    RemarkRow{"command-word-remark", RemarkKind::warning,
              "{word} is no command, so the comment is ordinary: the host reads the remark after "
              "\"#\" as part of the command word {command}; {remarks own line}"},
    RemarkRow{"command-word-semicolon", RemarkKind::warning,
              "{word} is no command, so the comment is ordinary: a semicolon follows {command}, "
              "and the host ends a command word at a colon only; type {instead}"},
    RemarkRow{"command-word-near-miss", RemarkKind::warning,
              "{word} is no command, so the comment is ordinary; {did you mean}"},
    RemarkRow{"command-word-unknown", RemarkKind::warning,
              "{word} is no command, so the comment is ordinary"},
    // A comment's parameters (no plug-in needed).
    RemarkRow{"parameters-missing", RemarkKind::warning,
              "{command} takes {parameters}; this comment has {count}, so the host passes 0 for "
              "what is missing"},
    RemarkRow{"parameter-empty", RemarkKind::warning,
              "parameter {n} is empty, so the host passes 0"},
    RemarkRow{"parameter-not-a-number", RemarkKind::warning,
              "parameter {n} {text} is no number, so the host passes 0"},
    RemarkRow{"parameter-hexadecimal", RemarkKind::warning,
              "parameter {n} {text} is no number, so the host passes 0: it reads decimal numbers "
              "only; write {decimal}"},
    RemarkRow{"parameter-hexadecimal-out-of-range", RemarkKind::warning,
              "parameter {n} {text} is no number, so the host passes 0: it reads decimal numbers "
              "only, and its value, {decimal}, lies outside -2147483648 to 2147483647"},
    RemarkRow{"parameter-look-alikes", RemarkKind::warning,
              "parameter {n} {text} is no number, so the host passes 0: {look-alikes}; type "
              "{number}"},
    RemarkRow{"parameter-look-alikes-no-number", RemarkKind::warning,
              "parameter {n} {text} is no number, so the host passes 0: {look-alikes}, and read "
              "as ASCII it is no number either"},
    RemarkRow{"parameter-remark", RemarkKind::warning,
              "parameter {n} {text} is no number, so the host passes 0: the host reads the "
              "remark after \"#\" as part of it; {remarks own line}"},
    RemarkRow{"number-not-finite", RemarkKind::warning,
              "parameter {n}, {text}, is no finite number, so it becomes {value}"},
    RemarkRow{"number-out-of-range", RemarkKind::warning,
              "parameter {n}, {text}, lies outside -2147483648 to 2147483647, so it becomes "
              "{value}"},
    RemarkRow{"number-not-whole", RemarkKind::warning,
              "parameter {n}, {text}, is not whole, so it becomes {value}"},
    RemarkRow{"number-thousands-separator", RemarkKind::warning,
              "{text} is read as {count} parameters, {numbers}: commas separate parameters; type "
              "{number} for one number"},
    RemarkRow{"parameters-ignored", RemarkKind::warning,
              "{command} reads at most {parameters}; {ignored} {are} ignored"},
    RemarkRow{"parameters-not-taken", RemarkKind::warning,
              "{command} takes no parameters; {ignored} {are} ignored"},
    RemarkRow{"append-text-too-short", RemarkKind::warning,
              "{command} takes its text from byte {byte} on; this comment has {count} bytes, so it "
              "appends nothing"},
    RemarkRow{"append-text-separator", RemarkKind::warning,
              "{command} takes its text from byte {byte} on, after \": \"; here the two bytes "
              "before it are {separator}, so the text is {text}"},
    RemarkRow{"append-text-wide-blank", RemarkKind::warning,
              "{blank} after the colon is {count} bytes, and {command} takes its text from byte "
              "{byte} on, one byte after the colon: the text starts inside it and is {text}; type "
              "an ordinary blank after the colon"},
    // Expected lines (no plug-in needed).
    RemarkRow{"expect-code-never-met", RemarkKind::warning,
              "no plug-in changes a line's code, and the event on line {line} has code {code}: "
              "this expectation cannot be met"},
    RemarkRow{"expect-count-never-met", RemarkKind::warning,
              "no plug-in changes how many numeric parameters a line has, and the event on line "
              "{line} has {count}: this expectation cannot be met"},
    // The state by the rules.
    RemarkRow{"overwrite-passed-over", RemarkKind::note,
              "code {code} is passed over; the overwrite stays armed for a later line"},
    RemarkRow{"overwrite-spent-empty", RemarkKind::warning,
              "the armed overwrite is spent on this line with nothing to write: no text or values "
              "were collected for it"},
    RemarkRow{"value-dropped", RemarkKind::warning,
              "the value {value} queued for parameter {index} was dropped: the line has {count} "
              "numeric parameter(s)"},
    RemarkRow{"parameter-written-twice", RemarkKind::note,
              "parameter {index} gets {values}: the last value queued for it stays"},
    RemarkRow{"overwrite-already-armed", RemarkKind::warning,
              "the overwrite is already armed, so this changes nothing: what is collected before "
              "and after it all goes into one line, the next that is not passed over; put the "
              "event line the first was meant for before this comment, or remove it"},
    RemarkRow{"title-screen-drops", RemarkKind::warning,
              "the title screen drops {dropped}{values stay}"},
    RemarkRow{"title-screen-stopped-recording", RemarkKind::warning,
              "this line is not recorded: the title screen on line {line} stopped recording, and "
              "nothing started it again; add comment quillmark_start_record after the title "
              "screen"},
    RemarkRow{"recording-after-exit", RemarkKind::warning,
              "recording is switched on after exit: the plug-in closed the record file for good "
              "at exit, so nothing more is recorded"},
    RemarkRow{"line-after-exit-not-recorded", RemarkKind::warning,
              "this line is not recorded: recording is on, but the plug-in closed the record file "
              "for good at exit, so no line after exit is recorded"},
    RemarkRow{"record-folder-missing", RemarkKind::warning,
              "recording is on, but the folder {folder} is missing: this line and those after it "
              "are not recorded until it exists (the plug-in never creates it)"},
    // At the end of the script.
    RemarkRow{"overwrite-left-armed", RemarkKind::warning, "the overwrite is still armed"},
    RemarkRow{"text-left-pending", RemarkKind::warning, "the text {text} is still pending"},
    RemarkRow{"values-left-pending", RemarkKind::warning, "{count} queued value(s) still pending"},
    RemarkRow{"text-never-armed", RemarkKind::warning,
              "the text {text} was collected but never armed: no quillmark_overwrite_next came "
              "after it"},
    RemarkRow{"values-never-armed", RemarkKind::warning,
              "{count} queued value(s) were collected but never armed: no "
              "quillmark_overwrite_next came after them"},
    RemarkRow{"recording-left-on", RemarkKind::warning,
              "recording is still on, and the script has no exit"},
    // A record read back into a script (--script-from-record).
    RemarkRow{"record-string-end-chosen", RemarkKind::warning,
              "the string parameter holds {end} on line {line}; read as ending on line {chosen}, "
              "the first end from which the rest of the file reads"},
    // The script's text and the plug-in.
    RemarkRow{"script-not-utf8", RemarkKind::note,
              "this line is not UTF-8 ({bytes}), so the script's bytes go to the plug-in as they "
              "are; the whole file reads as {code pages}: if the script is saved in the game's "
              "code page, declare which on its first line (as {declaration}) or name it with "
              "--encoding"},
    RemarkRow{"script-read-in-code-page", RemarkKind::note,
              "the file reads as UTF-8 and as code page {code page}; it was read in the code "
              "page ('{as code page}'), since as UTF-8 ('{as utf-8}') it holds characters code "
              "page {code page} lacks. If it is saved as UTF-8, put {utf-8 declaration} on its "
              "first line, and the characters are refused"},
    RemarkRow{"script-reads-two-ways", RemarkKind::note,
              "the file reads as UTF-8 and as code page {code page}, differently; it was read as "
              "UTF-8. If it is saved in code page {code page}, put {declaration} on its first "
              "line (or give --file-encoding {name}); {utf-8 declaration} there says it is UTF-8 "
              "and drops this note"},
    RemarkRow{"script-encodings-disagree", RemarkKind::warning,
              "{said by} says {encoding}, but {against}; it was read as {taken}: {why}"},
    RemarkRow{"script-without-steps", RemarkKind::note,
              "the script has no steps, so there is nothing to rehearse: a step is a line that "
              "starts with {keywords} (blank lines and lines starting with # are skipped)"},
    RemarkRow{"rules-unknown", RemarkKind::note,
              "the plug-in's file name is not Quillmark's, so the harness shows no state by the "
              "rules and no warnings about commands"},
    RemarkRow{"plugin-crashed", RemarkKind::breach, "the plug-in crashed in {callback}"},
    RemarkRow{"plugin-crashed-unloading", RemarkKind::breach,
              "the plug-in crashed while it was unloaded"},
};

// A row of kRemarkRows named at compile time: an id no row has does not compile.
class RemarkId {
 public:
  consteval RemarkId(const char* id) : row_(rowOf(id)) {}  // NOLINT: converts an id
  const RemarkRow& row() const { return kRemarkRows[row_]; }

 private:
  static consteval std::size_t rowOf(std::string_view id) {
    for (std::size_t i = 0; i < kRemarkRows.size(); ++i) {
      if (kRemarkRows[i].id == id) return i;
    }
    throw "no row of kRemarkRows has this id";
  }
  std::size_t row_;
};

// An author's text that a remark names: its bytes as the plug-in gets them
// (in the game's code page, where there is one), which the sinks show in
// double quotes as they show a step's text.
struct AuthorText {
  std::string bytes;
  // The characters that look like ASCII shown as themselves, not escaped,
  // where the remark names them (a no-break space in a command word).
  bool lookAlikesShown = false;
};

// A value of a remark: words of the harness's, and the author's texts, in
// order ("the pending text ", then the text).
class RemarkValue {
 public:
  using Piece = std::variant<std::string, AuthorText>;

  RemarkValue(const char* words) : pieces_{std::string(words)} {}       // NOLINT: words as a value
  RemarkValue(std::string_view words) : pieces_{std::string(words)} {}  // NOLINT
  RemarkValue(std::string words) : pieces_{std::move(words)} {}         // NOLINT
  RemarkValue(AuthorText text) : pieces_{std::move(text)} {}            // NOLINT

  RemarkValue& operator+=(RemarkValue more) {
    for (Piece& piece : more.pieces_) pieces_.push_back(std::move(piece));
    return *this;
  }
  const std::vector<Piece>& pieces() const { return pieces_; }

 private:
  std::vector<Piece> pieces_;
};

struct Remark {
  std::string_view id;  // the row's
  RemarkKind kind;
  std::string_view message;  // the row's, its values named in braces
  std::vector<RemarkValue> values;
};

// The remark of the row, its message given values in order.
// REQUIRES: as many values as the message has.
Remark remark(RemarkId id, std::initializer_list<RemarkValue> values = {});
// The breach of one of the host's rules.
Remark remark(const simulation::HostRule& broken);

// Walks the message: words gets each run of the row's words, value each value
// with its name ("code" for "{code}"), in order.
void walkMessage(const Remark& remark, const std::function<void(std::string_view)>& words,
                 const std::function<void(std::string_view, const RemarkValue&)>& value);

// Every row: the harness's, then the host's rules as breaches.
std::vector<RemarkRow> remarkRows();

// "breach", "warning", "note"
std::string_view kindName(RemarkKind kind);

// "warning[overwrite-left-armed]: ", "!! [code-changed] ": what a remark's
// line starts with, before its message.
std::string remarkLead(const Remark& remark);

}  // namespace quillmark::harness
